#!/usr/bin/env bash
# The page library against efix and netpbm: pages it codes into TIFF Class F decode with efix
# to the very bitmap they came from, and TIFF files efix codes load to the same bitmap, at both
# resolutions. Bitmaps are compared as netpbm's plain PBM, never as file bytes. (The other
# codings and layouts, against libtiff and ghostscript: libtiff-crosscheck.sh.)
#   efix-crosscheck.sh <build folder>
set -euo pipefail
build=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tool="$build/bin/fax_page_tool.exe"
work="$build/tests/fax/crosscheck"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
failures=0

page_tool() { "$here/../support/wine-run" "$tool" "$@"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# A bitmap as plain PBM, padded with white on the right to the fax width (as the library pads).
plain() {
  local width
  width=$(head -c 64 "$1" | pamfile | sed -E 's/.* ([0-9]+) by [0-9]+.*/\1/')
  pnmpad -white -right=$((1728 - width)) "$1" | pnmtoplainpnm
}
same_bitmap() { cmp -s <(plain "$1") <(plain "$2") || fail "$3: $1 and $2 differ"; }
efix_resolution() { efix -v f -i tiffg3 -o pbm "$1" 2>&1 >/dev/null | sed -nE 's/.*@ ([0-9]+x[0-9]+) dpi.*/\1/p' | head -1; }

# Sources drawn by netpbm: noise, a grey, text (narrow, so it is padded), a page with a black edge.
pgmnoise 1728 300 | pgmtopbm -threshold -value 0.6 > noise.pbm
pbmmake -gray 1728 120 > grey.pbm
pbmtext -builtin fixed "TIFF Class F against efix 0123456789" > text.pbm
pbmmake -black 1728 40 | pnmpad -white -bottom=20 > edge.pbm
sources=(noise grey text edge)

for resolution in fine standard; do
  option=() dpi=204x196 efix_input=()
  if [ $resolution = standard ]; then option=(--standard) dpi=204x98 efix_input=(-R 204x98); fi
  for source in "${sources[@]}"; do
    # Ours into efix.
    page_tool tiff "Z:$work/$source.$resolution.tif" "${option[@]}" "Z:$work/$source.pbm" || fail "coding $source"
    efix -i tiffg3 -o pbm -n "$source.$resolution.efix.%03d" "$source.$resolution.tif" 2>/dev/null || fail "efix reading $source"
    same_bitmap "$source.pbm" "$source.$resolution.efix.001" "ours to efix, $resolution"
    [ "$(efix_resolution "$source.$resolution.tif")" = $dpi ] || fail "efix reads $source.$resolution.tif at $(efix_resolution "$source.$resolution.tif"), not $dpi"
    # Efix into ours (efix takes only widths in whole bytes: it gets the padded bitmap).
    plain "$source.pbm" | pnmtopnm > "$source.padded.pbm"
    efix -i pbm -o tiffg3 "${efix_input[@]}" "$source.padded.pbm" > "$source.$resolution.by-efix.tif" 2>/dev/null
    summary=$(page_tool pbm "Z:$work/$source.$resolution.by-efix.tif" "Z:$work/$source.$resolution.ours") || fail "loading efix's $source"
    [ "$(echo "$summary" | tr -d '\r' | awk '{print $4}')" = $resolution ] || fail "efix's $source.$resolution loaded as: $summary"
    same_bitmap "$source.pbm" "$source.$resolution.ours.1.pbm" "efix to ours, $resolution"
  done
done

# Several pages in one file: efix reads each of them.
page_tool tiff "Z:$work/pages.tif" "Z:$work/noise.pbm" "Z:$work/text.pbm" "Z:$work/grey.pbm"
efix -i tiffg3 -o pbm -n "pages.%03d" pages.tif 2>/dev/null
same_bitmap noise.pbm pages.001 "page 1 of 3"
same_bitmap text.pbm pages.002 "page 2 of 3"
same_bitmap grey.pbm pages.003 "page 3 of 3"

# The comparison itself can fail.
if cmp -s <(plain noise.pbm) <(plain grey.pbm); then fail "different bitmaps compare equal"; fi

checks=$(( ${#sources[@]} * 2 * 2 + 3 ))
if [ $failures -ne 0 ]; then echo "$failures of the checks failed"; exit 1; fi
echo "all $checks checks against efix and netpbm passed"
