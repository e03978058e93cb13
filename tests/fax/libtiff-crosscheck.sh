#!/usr/bin/env bash
# The page library's TIFF reader and writer against coders written elsewhere. A table of files
# made by libtiff (tiffcp), netpbm (pnmtotiff) and ghostscript (its fax devices, from a text
# document written here in PostScript) in every compression, fill order, strip layout and
# photometric a fax page comes in: each loads pixel for pixel as libtiff's tifftopnm decodes it,
# at the resolution it says. Pages at other resolutions or widths, grey and colour ones are
# brought to the fax grid: each agrees, cell by cell (pagecells.py), with netpbm's own scaling
# (pamscale) and error diffusion (pgmtopbm -floyd) of libtiff's decoding to the size the fax
# grid gives; the same page in every compression (LZW, Deflate, with and without predictor)
# gives the same fax page. Then the other way: the files our writer makes in MH, MR and MMR are
# read by tiffinfo, decoded by tiffcp and tifftopnm to the pages they came from, turned into a
# PDF by tiff2pdf, and (MH, the one coding it reads) decoded by efix.
#   libtiff-crosscheck.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tool="$build/bin/fax_page_tool.exe"
work="$build/tests/fax/libtiff-crosscheck"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
failures=0 checks=0

page_tool() { "$here/../support/wine-run" "$tool" "$@"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
plain() { pnmtoplainpnm "$1"; }
# The first page of a TIFF as libtiff decodes it, in plain PBM.
libtiff_page() { tifftopnm "$1" 2>/dev/null | pnmtoplainpnm; }

# Sources: netpbm noise, and a text page with a drawing made by ghostscript.
pgmnoise 1728 300 | pgmtopbm -threshold -value 0.6 > noise.pbm
cat > document.ps <<'EOF'
%!PS
/Helvetica findfont 14 scalefont setfont
1 1 40 { /n exch def 50 760 n 17 mul sub moveto (Line ) show n 4 string cvs show
  ( of a text page: the quick brown fox jumps over the lazy dog 0123456789) show } for
newpath 300 120 80 0 360 arc 3 setlinewidth stroke
0.5 setgray 60 60 150 80 rectfill
showpage
EOF
ghostscript() { # device resolution output
  gs -q -dSAFER -dBATCH -dNOPAUSE -sPAPERSIZE=a4 -sDEVICE="$1" "-r$2" "-sOutputFile=$3" document.ps
}
pnmtotiff -none -xresolution 204 -yresolution 196 noise.pbm > base.tif
pnmtotiff -none -xresolution 204 -yresolution 196 <(pnmflip -tb noise.pbm) > base2.tif

# name | how the file is made (words run in this folder; tiffcp and ghostscript get $name.tif as
# their last word, pnmtotiff writes it on standard output) | what we must say:
# "fine" or "standard" when it loads, else the words of the refusal.
cases=(
  "libtiff-g3-1d|tiffcp -c g3:1d base.tif|fine"
  "libtiff-g3-1d-aligned-eols|tiffcp -c g3:1d:fill base.tif|fine"
  "libtiff-g3-2d|tiffcp -c g3:2d base.tif|fine"
  "libtiff-g3-2d-aligned-eols|tiffcp -c g3:2d:fill base.tif|fine"
  "libtiff-g3-2d-msb-first|tiffcp -f msb2lsb -c g3:2d base.tif|fine"
  "libtiff-g3-2d-lsb-first-big-endian|tiffcp -B -f lsb2msb -c g3:2d base.tif|fine"
  "libtiff-g3-2d-strip-per-line|tiffcp -r 1 -c g3:2d base.tif|fine"
  "libtiff-g4|tiffcp -c g4 base.tif|fine"
  "libtiff-g4-lsb-first|tiffcp -f lsb2msb -c g4 base.tif|fine"
  "libtiff-g4-strips-of-7|tiffcp -r 7 -c g4 base.tif|fine"
  "libtiff-g4-big-endian|tiffcp -B -c g4 base.tif|fine"
  "libtiff-none|tiffcp -c none base.tif|fine"
  "libtiff-none-strips-of-5|tiffcp -r 5 -c none base.tif|fine"
  "libtiff-packbits|tiffcp -c packbits base.tif|fine"
  "libtiff-packbits-strips-of-3|tiffcp -r 3 -c packbits base.tif|fine"
  "libtiff-g4-two-pages|tiffcp -c g4 base.tif base2.tif|fine"
  "netpbm-g4-min-is-black|pnmtotiff -g4 -minisblack -xresolution 204 -yresolution 196 noise.pbm|fine"
  "netpbm-packbits-min-is-black|pnmtotiff -packbits -minisblack -xresolution 204 -yresolution 196 noise.pbm|fine"
  "netpbm-g3-2d-standard|pnmtotiff -g3 -2d -xresolution 204 -yresolution 98 noise.pbm|standard"
  "netpbm-g4-200x200|pnmtotiff -g4 -xresolution 200 -yresolution 200 noise.pbm|fine"
  "netpbm-g4-200x100|pnmtotiff -g4 -xresolution 200 -yresolution 100 noise.pbm|standard"
  "ghostscript-tiffg3|ghostscript tiffg3 204x196|fine"
  "ghostscript-tiffg32d|ghostscript tiffg32d 204x196|fine"
  "ghostscript-tiffg4|ghostscript tiffg4 204x196|fine"
  "ghostscript-tiffcrle|ghostscript tiffcrle 204x196|fine"
  "ghostscript-tiffg32d-standard|ghostscript tiffg32d 204x98|standard"
  "libtiff-lzw|tiffcp -c lzw base.tif|fine"
  "libtiff-zip|tiffcp -c zip base.tif|fine"
  "netpbm-zip|pnmtotiff -flate -xresolution 204 -yresolution 196 noise.pbm|fine"
  "ghostscript-tiffpack-a4-width|ghostscript tiffpack 204x196|converted"
  "netpbm-g4-300dpi|pnmtotiff -g4 -xresolution 300 -yresolution 300 noise.pbm|converted"
  "netpbm-g4-superfine|pnmtotiff -g4 -xresolution 204 -yresolution 391 noise.pbm|converted"
  "ghostscript-tiffg4-300dpi|ghostscript tiffg4 300x300|converted"
  "ghostscript-tiffgray|ghostscript tiffgray 204x196|converted"
  "ghostscript-tiffgray-150dpi|ghostscript tiffgray 150x150|converted"
  "ghostscript-tiff24nc-100dpi|ghostscript tiff24nc 100x100|converted"
  "ghostscript-tiffg4-landscape|ghostscript_landscape tiffg4 300x300|converted"
  "netpbm-g4-2048-wide|pnmtotiff -g4 -xresolution 204 -yresolution 196 wide.pbm|converted"
  "netpbm-truecolour|pnmtotiff -truecolor -xresolution 150 -yresolution 150 palette.ppm|converted"
  "netpbm-palette|pnmtotiff -xresolution 150 -yresolution 150 palette.ppm|same as netpbm-truecolour"
  "libtiff-grey-lzw|tiffcp -c lzw ghostscript-tiffgray-150dpi.tif|same as ghostscript-tiffgray-150dpi"
  "libtiff-grey-lzw-predictor|tiffcp -c lzw:2 ghostscript-tiffgray-150dpi.tif|same as ghostscript-tiffgray-150dpi"
  "libtiff-grey-zip|tiffcp -c zip ghostscript-tiffgray-150dpi.tif|same as ghostscript-tiffgray-150dpi"
  "libtiff-grey-zip-predictor-strips|tiffcp -r 16 -c zip:2 ghostscript-tiffgray-150dpi.tif|same as ghostscript-tiffgray-150dpi"
  "libtiff-rgb-lzw-predictor|tiffcp -c lzw:2 ghostscript-tiff24nc-100dpi.tif|same as ghostscript-tiff24nc-100dpi"
  "libtiff-rgb-packbits|tiffcp -c packbits ghostscript-tiff24nc-100dpi.tif|same as ghostscript-tiff24nc-100dpi"
  "ghostscript-tiffsep-planes|tiffcp -p separate ghostscript-tiff24nc-100dpi.tif|separate planes"
  "netpbm-g4-too-large|pnmtotiff -g4 -xresolution 600 -yresolution 600 huge.pbm|more than a page to be scaled may be"
)
pbmmake -white 2048 20 > wide.pbm
pbmmake -white 9000 10 > huge.pbm
# Colours of a palette: a few bands, eight colours in all.
ppmpat -g2 400 300 | pnmquant 8 2>/dev/null > palette.ppm
# A landscape page: the same text on A4 turned on its side.
ghostscript_landscape() { # device resolution output
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE="$1" "-r$2" -dDEVICEWIDTHPOINTS=842 -dDEVICEHEIGHTPOINTS=595 \
    "-sOutputFile=$3" -c '<</Install {595 0 translate 90 rotate}>> setpagedevice' -f document.ps
}


for row in "${cases[@]}"; do
  IFS='|' read -r name how expected <<<"$row"
  checks=$((checks + 1))
  # shellcheck disable=SC2086 # the way of making it is words
  if [[ $how == pnmtotiff* ]]; then $how > "$name.tif"; else $how "$name.tif"; fi || { fail "$name: not made"; continue; }
  if output=$(page_tool pbm "Z:$work/$name.tif" "Z:$work/$name.ours" 2>&1); then
    output=$(echo "$output" | tr -d '\r')
    if [[ $expected == converted ]]; then
      [[ $output == *"converted: "* ]] || fail "$name loaded without conversion: $output"
      python3 "$here/pagecells.py" netpbm "$name.tif" "$name.netpbm.pbm"
      cmp -s <(head -2 "$name.netpbm.pbm" | tr -s ' \n' ' ') <(head -2 "$name.ours.1.pbm" | tr -s ' \n' ' ') ||
        fail "$name: our page is $(head -2 "$name.ours.1.pbm" | tail -1), netpbm's $(head -2 "$name.netpbm.pbm" | tail -1)"
      # Two error diffusions of the same grey agree within 0.015 here; a page scaled 5 % off, or
      # thresholded instead of diffused, differs by about 0.1 and 0.024.
      figure=$(python3 "$here/pagecells.py" "$name.ours.1.pbm" "$name.netpbm.pbm" 0.02) ||
        fail "$name: cells differ from netpbm's by $figure"
      echo "$name: $output; cells differ from netpbm's by $figure"
      continue
    fi
    if [[ $expected == "same as "* ]]; then
      cmp -s "$name.ours.1.pbm" "${expected#same as }.ours.1.pbm" || fail "$name: not the page of ${expected#same as }"
      continue
    fi
    if [[ $expected != fine && $expected != standard ]]; then fail "$name loaded, it should be refused: $output"; continue; fi
    [ "$(echo "$output" | head -1 | awk '{print $4}')" = "$expected" ] || fail "$name loaded as: $output"
    tiffsplit "$name.tif" "$name.split."
    split=("$name".split.*.tif)
    [ "$(echo "$output" | wc -l)" -eq ${#split[@]} ] || fail "$name: ${#split[@]} pages, loaded: $output"
    for i in "${!split[@]}"; do
      cmp -s <(plain "$name.ours.$((i + 1)).pbm") <(libtiff_page "${split[$i]}") ||
        fail "$name: page $((i + 1)) differs from libtiff's decoding"
    done
  else
    [[ $output == *"$name.tif: "*"$expected"* ]] || fail "$name refused with: $output (expected: $expected)"
  fi
done

# Ours into libtiff, netpbm and efix: two pages (noise, and ghostscript's text page), each coding.
gs -q -dSAFER -dBATCH -dNOPAUSE -sPAPERSIZE=a4 -sDEVICE=pbmraw -r204x196 -g1728x2292 -sOutputFile=text.pbm document.ps
for coding in mh mr mmr; do
  checks=$((checks + 1))
  out=ours.$coding.tif
  page_tool tiff "Z:$work/$out" --coding $coding "Z:$work/noise.pbm" "Z:$work/text.pbm" || { fail "writing $coding"; continue; }
  info=$(tiffinfo -D "$out" 2>&1 >/dev/null) || fail "tiffinfo on $out: $info"
  [ -z "$info" ] || fail "tiffinfo says about $out: $info"
  case $coding in
    mh) scheme="CCITT Group 3" options="(0 = 0x0)" ;;
    mr) scheme="CCITT Group 3" options="2-d encoding (1 = 0x1)" ;;
    mmr) scheme="CCITT Group 4" options="(0 = 0x0)" ;;
  esac
  tiffinfo "$out" | grep -q "Compression Scheme: $scheme" || fail "$out is not $scheme"
  tiffinfo "$out" | grep -q "Options: $options" || fail "$out options: $(tiffinfo "$out" | grep Options | head -1)"
  tiffcp -c none "$out" "$out.none.tif" || fail "tiffcp decoding $out"
  tiffsplit "$out.none.tif" "$out.page."
  cmp -s <(plain noise.pbm) <(libtiff_page "$out.page.aaa.tif") || fail "$out: page 1 as libtiff decodes it"
  cmp -s <(plain text.pbm) <(libtiff_page "$out.page.aab.tif") || fail "$out: page 2 as libtiff decodes it"
  tiff2pdf -o "$out.pdf" "$out" && [ "$(head -c 5 "$out.pdf")" = "%PDF-" ] || fail "tiff2pdf on $out"
  if [ $coding = mh ]; then
    efix -i tiffg3 -o pbm -n "$out.efix.%03d" "$out" 2>/dev/null
    cmp -s <(plain noise.pbm) <(plain "$out.efix.001") || fail "$out: page 1 as efix decodes it"
    cmp -s <(plain text.pbm) <(plain "$out.efix.002") || fail "$out: page 2 as efix decodes it"
  fi
done
ls -l ours.*.tif | awk '{print "sizes:", $5, $9}'

# The comparison itself can fail.
if cmp -s <(plain noise.pbm) <(plain text.pbm); then fail "different bitmaps compare equal"; fi

if [ $failures -ne 0 ]; then echo "$failures failures in $checks files"; exit 1; fi
echo "all $checks files against libtiff, netpbm, ghostscript and efix passed"
