#!/usr/bin/env bash
# The zip of ./run package: its documents, a stripped DLL that still works, and debug symbols
# apart from it that resolve an exported function's address to its source file.
#   check-package.sh <build dir>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "$1" && pwd)
wine_run=$here/../support/wine-run
scratch=$build/package-check
stage=$scratch/stage
status=0
fail() { echo "$1"; status=1; }

zip_file=$("$here/../../packaging/make-package.sh" "$build" "$stage")
listing=$(unzip -Z1 "$zip_file")
for file in README.md LICENSE CHANGELOG.md docs/integrators.md docs/logging.md docs/faxbulk.md docs/results.md \
            bin/trelwinfax32.dll symbols/trelwinfax32.dll.debug \
            lib/cmake/trelwinfax32/trelwinfax32Config.cmake lib/pkgconfig/trelwinfax32.pc; do
  grep -qx -- "$file" <<<"$listing" || fail "the zip lacks $file"
done

dll=$stage/bin/trelwinfax32.dll
symbols=$stage/symbols/trelwinfax32.dll.debug
sections=$(i686-w64-mingw32-objdump -h "$dll")
grep -q ' \.debug_info ' <<<"$sections" && fail "the installed DLL still has .debug_info"
grep -q ' \.gnu_debuglink ' <<<"$sections" || fail "the installed DLL has no debug link"
# The link's content: the file name, zero padding, a CRC; the hex words of objdump -s.
link=$(i686-w64-mingw32-objdump -s -j .gnu_debuglink "$dll" |
       awk '/^ [0-9a-f]+ / {for (i = 2; i <= 5; ++i) if ($i ~ /^[0-9a-f]+$/ && length($i) % 2 == 0) printf "%s", $i}' |
       python3 -c 'import sys; print(bytes.fromhex(sys.stdin.read()).split(b"\0")[0].decode("ascii", "replace"))')
[ "$link" = "trelwinfax32.dll.debug" ] || fail "the debug link names \"$link\""

# An exported function's address as a crash report gives it: preferred base + export RVA.
headers=$(i686-w64-mingw32-objdump -p "$dll")
base=$(awk '$1 == "ImageBase" {print $2}' <<<"$headers")
ordinal=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/ s/^\t\[ *\([0-9]*\)\] OpenBulk$/\1/p' <<<"$headers")
rva=$(sed -n "/^Export Address Table -- Ordinal Base/,/^\$/ s/^\t\[ *${ordinal:-none}\] +base\[ *[0-9]*\] \([0-9a-f]*\) Export RVA\$/\1/p" <<<"$headers")
if [ -z "$base" ] || [ -z "$rva" ]; then
  fail "no ImageBase ($base) or export RVA of OpenBulk ($rva) in the DLL's headers"
else
  address=$(printf '0x%x' $((0x$base + 0x$rva)))
  resolved=$(i686-w64-mingw32-addr2line -f -e "$symbols" "$address")
  grep -q '^OpenBulk$' <<<"$resolved" || fail "addr2line at $address names no OpenBulk: $resolved"
  grep -q 'FaxCompIO\.cpp:[0-9]' <<<"$resolved" || fail "addr2line at $address names no source line: $resolved"
fi

# The stripped DLL still does its work: faxbulk from the zip's tree on the loop device.
transcript=$("$wine_run" "$stage/bin/faxbulk.exe" loop send 'ATZ\r' read 100 2>&1 | tr -d '\r') ||
  fail "faxbulk with the stripped DLL failed: $transcript"
grep -qF 'ATZ' <<<"$transcript" || fail "faxbulk with the stripped DLL read nothing back: $transcript"

rm -rf "$scratch"
[ $status -eq 0 ] && echo "package complete: $(basename "$zip_file"), OpenBulk at $address resolved"
exit $status
