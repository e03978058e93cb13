#!/usr/bin/env python3
"""How far two pages agree in their darkness, cell by cell: each page (a PBM file) is cut into
cells of 8 x 8 pixels, a cell's darkness is its share of black pixels, and the figure is the mean absolute difference of the cells' darkness over the
larger page (a cell one page lacks counts as white there).
  pagecells.py A.pbm B.pbm [LIMIT]   prints the figure; with LIMIT, exits 1 when it is above it"""
import subprocess
import sys

CELL = 8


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


def main():
    figure = difference(read_pbm(sys.argv[1]), read_pbm(sys.argv[2]))
    print("%.4f" % figure)
    if len(sys.argv) > 3 and figure > float(sys.argv[3]):
        sys.exit(1)


if __name__ == "__main__":
    main()
