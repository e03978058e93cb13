#!/usr/bin/env python3
"""How far two pages agree in their darkness, cell by cell: each page (a PBM file) is cut into
cells of 8 x 8 pixels, a cell's darkness is its share of black pixels, and the figure is the mean absolute difference of the cells' darkness over the
larger page (a cell one page lacks counts as white there).
  pagecells.py A.pbm B.pbm [LIMIT]   prints the figure; with LIMIT, exits 1 when it is above it
  pagecells.py netpbm TIFF OUT.pbm    the fax page netpbm makes of the TIFF's first page (netpbm_fax_page)"""
import re
import subprocess
import sys

CELL = 8
FAX_WIDTH = 1728  # pixels across the fax line
FAX_DPI = 204


def read_pbm(path):
    """(width, height, rows of 0/1) of a page file, as netpbm's pnmtoplainpnm writes it out."""
    words = subprocess.run(["pnmtoplainpnm", path], capture_output=True, check=True).stdout.split()
    if words[0] != b"P1":
        raise ValueError("%s is not a bitmap" % path)
    width, height = int(words[1]), int(words[2])
    bits = [c - 48 for c in b"".join(words[3:])]
    return width, height, [bits[y * width:(y + 1) * width] for y in range(height)]


def cell_darkness(page, columns, lines):
    width, height, rows = page
    cells = [[0.0] * columns for _ in range(lines)]
    for y in range(min(height, lines * CELL)):
        row, cell_row = rows[y], cells[y // CELL]
        for x in range(min(width, columns * CELL)):
            if row[x]:
                cell_row[x // CELL] += 1.0 / (CELL * CELL)
    return cells


def difference(a, b):
    columns = (max(a[0], b[0]) + CELL - 1) // CELL
    lines = (max(a[1], b[1]) + CELL - 1) // CELL
    ca, cb = cell_darkness(a, columns, lines), cell_darkness(b, columns, lines)
    total = sum(abs(x - y) for ra, rb in zip(ca, cb) for x, y in zip(ra, rb))
    return total / (columns * lines)


def tiff_size(tiff):
    """(width, height, x dpi, y dpi) of a TIFF's first page, as tiffinfo says."""
    info = subprocess.run(["tiffinfo", tiff], capture_output=True, text=True, check=True).stdout
    size = re.search(r"Image Width: (\d+) Image Length: (\d+)", info)
    dpi = re.search(r"Resolution: ([0-9.]+), ([0-9.]+)", info)
    return int(size.group(1)), int(size.group(2)), float(dpi.group(1)), float(dpi.group(2))


def netpbm_fax_page(tiff, out, fine=True):
    """The fax page netpbm makes of a TIFF page: libtiff's decoding in grey (ppmtopgm's
    luminance), turned a quarter left (pamflip -ccw) when landscape and wider than the fax line
    (8.47 inches), scaled by area (pamscale, the levels taken as linear) to the fax grid (1728
    pixels at 204 dpi at most, 196 or 98 lines per inch), error-diffused (pgmtopbm -floyd),
    padded with white to 1728 pixels."""
    width, height, xdpi, ydpi = tiff_size(tiff)
    across, down = width / xdpi, height / ydpi
    turn = across > down and across > FAX_WIDTH / FAX_DPI
    if turn:
        across, down = down, across
    pixels = min(FAX_WIDTH, int(across * FAX_DPI + 0.5))
    lines = int(down * (pixels / FAX_DPI) / across * (196 if fine else 98) + 0.5)
    steps = [["tifftopnm", tiff], ["ppmtopgm"], ["pamdepth", "255"]] + ([["pamflip", "-ccw"]] if turn else []) + \
        [["pamscale", "-linear", "-width", str(pixels), "-height", str(lines)], ["pgmtopbm", "-floyd"],
         ["pnmpad", "-white", "-right", str(FAX_WIDTH - pixels)]]
    data = None
    for step in steps:
        data = subprocess.run(step, input=data, capture_output=True, check=True).stdout
    with open(out, "wb") as f:
        f.write(data)


def main():
    if sys.argv[1] == "netpbm":
        netpbm_fax_page(sys.argv[2], sys.argv[3])
        return
    figure = difference(read_pbm(sys.argv[1]), read_pbm(sys.argv[2]))
    print("%.4f" % figure)
    if len(sys.argv) > 3 and figure > float(sys.argv[3]):
        sys.exit(1)


if __name__ == "__main__":
    main()
