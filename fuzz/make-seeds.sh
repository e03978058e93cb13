#!/usr/bin/env bash
# Seeds for the fuzz targets from real programs and real sessions, merged into fuzz/corpus
# (only what adds coverage is kept, so the corpus stays small):
#   fuzz/make-seeds.sh FUZZ_BUILD MAIN_BUILD
# Pages are written by netpbm, efix, libtiff's tiffcp and ghostscript; Telnet is what ser2net
# answers (telnet_seeds.py); SIP and SDP what SIPp's caller and answerer send (sip_seeds.py);
# captures and logs are
# those the main build's tests made of real sessions (fax-tests/*/session.cap against efax,
# viewer-tests/*/*.log of the real DLL), so run ./run test (or the fax and viewer tests) first.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fuzz_build=$1 main_build=$2
seeds=$fuzz_build/seeds
rm -rf "$seeds"
mkdir -p "$seeds"
"$here/fuzz.sh" build "$fuzz_build"

pages() {
  local out=$seeds/page_files raw=$seeds/page_codecs work=$seeds/work
  mkdir -p "$out" "$raw" "$work"
  pbmtext "Fax 5551212" | pnmpad -width 1728 -halign 0 >"$work/text.pbm" 2>/dev/null
  cp "$work/text.pbm" "$out/netpbm-p4.pbm"
  pnmtoplainpnm "$work/text.pbm" >"$out/netpbm-p1.pbm"
  pbmmake -gray 1728 40 >"$work/gray.pbm"
  efix -i pbm -o tiffg3 "$work/text.pbm" >"$out/efix-fine.tif" 2>/dev/null
  efix -i pbm -o tiffg3 "$work/gray.pbm" >"$out/efix-gray.tif" 2>/dev/null
  efix -i pbm -o fax "$work/text.pbm" >"$raw/efix-text.g3" 2>/dev/null
  efix -i pbm -o fax "$work/gray.pbm" >"$raw/efix-gray.g3" 2>/dev/null
  tiffcp -c g3:1d -f lsb2msb "$out/efix-fine.tif" "$out/tiffcp-msb2lsb.tif"
  tiffcp -B -c g3:1d "$out/efix-fine.tif" "$out/tiffcp-bigendian.tif"
  tiffcp -c g3:1d -r 8 "$out/efix-fine.tif" "$out/tiffcp-strips.tif"
  printf '%%!PS\n/Courier findfont 40 scalefont setfont 72 100 moveto (Fax page) show showpage\n' >"$work/page.ps"
  local device
  for device in tiffg3 tiffg32d tiffg4; do
    gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=$device -r204x196 -g1728x400 -sOutputFile="$out/ghostscript-$device.tif" "$work/page.ps"
  done
  tiffcp -c g3:1d "$out/efix-fine.tif" "$out/ghostscript-tiffg3.tif" "$out/tiffcp-two-pages.tif"
  tiffcp -c g3:2d "$out/efix-fine.tif" "$out/tiffcp-mr.tif"
  tiffcp -c g4 "$out/efix-fine.tif" "$out/tiffcp-mmr.tif"
  tiffcp -c packbits "$out/efix-fine.tif" "$out/tiffcp-packbits.tif"
  # Raw page data as ghostscript codes it, in the line's bit order, behind the byte that
  # picks the coding in the page_codecs target (MH 0x01, MR 0x03, MMR 0x05: fine).
  local coding
  for coding in "faxg3 1" "faxg32d 3" "faxg4 5"; do
    set -- $coding
    gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=$1 -r204x196 -g1728x400 -sOutputFile="$work/raw.$1" "$work/page.ps"
    python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); sys.stdout.buffer.write(bytes([int(sys.argv[2])]) + bytes(int("{:08b}".format(b)[::-1], 2) for b in d))' \
      "$work/raw.$1" "$2" >"$raw/ghostscript-$1"
  done
  rm -rf "$work"
}

# Records of the sessions' captures: whole files (cut to 64 KiB), what the modem sent, and
# the frames in it.
sessions() {
  mkdir -p "$seeds/capture_files" "$seeds/modem_text" "$seeds/t30_frames"
  find "$main_build/fax-tests" -name session.cap -size -64k | sort | head -8 |
    python3 "$here/capture_seeds.py" "$seeds"
  find "$main_build/fax-tests" -name session.cap -size -64k | sort | python3 "$here/session_seeds.py" "$seeds/sessions"
}

logs() {
  mkdir -p "$seeds/log_files"
  find "$main_build/viewer-tests" -name '*.log' -path '*timeline-outputs*' | sort | head -8 | while read -r log; do
    head -c 65536 "$log" >"$seeds/log_files/$(basename "$(dirname "$log")")-$(basename "$log")"
  done
}

# Port names as README and the tests write them, in UTF-16LE as the library takes them.
port_names() {
  mkdir -p "$seeds/port_names"
  local n=0 name
  for name in loop COM1 COM255:9600:rtscts '\\.\COM7:none' 'tcp:127.0.0.1:7001' 'tcp:[::1]:7001' \
              'rfc2217:127.0.0.1:7001:19200:xonxoff' 'COM3:abc' 'tcp:127.0.0.1' 'rfc2217:host:1:fast'; do
    printf '%s' "$name" | iconv -f UTF-8 -t UTF-16LE >"$seeds/port_names/name-$n"
    n=$((n + 1))
  done
}

# The names the DLL's own trace scopes give, and template and operator names as C++ spells them.
function_names() {
  mkdir -p "$seeds/function_names"
  local n=0 name
  for name in $(grep -oh 'L"KavrelFax::[A-Za-z]*"' "$here/../bulk/"*.cpp | tr -d 'L"' | sort -u) \
              'Outer::Box<a::b>::Put' 'std::vector<int, std::allocator<int> >::operator[]' '::Global' 'a:::b'; do
    printf '%s' "$name" | iconv -f UTF-8 -t UTF-16LE >"$seeds/function_names/name-$n"
    n=$((n + 1))
  done
}

pages
function_names
python3 "$here/telnet_seeds.py" "$seeds/telnet" "$fuzz_build"
python3 "$here/sip_seeds.py" "$seeds"
sessions
logs
port_names
for dir in "$seeds"/*/; do
  target=$(basename "$dir")
  [ -x "$fuzz_build/fuzz_$target" ] || continue
  mkdir -p "$here/corpus/$target"
  "$fuzz_build/fuzz_$target" -merge=1 "$here/corpus/$target" "$dir" >/dev/null 2>&1
  echo "make-seeds: $target: $(find "$dir" -type f | wc -l) seeds, corpus $(find "$here/corpus/$target" -type f | wc -l) files"
done
