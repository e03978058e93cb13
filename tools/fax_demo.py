#!/usr/bin/env python3
"""The fax step of ./run demo: faxbulk sends a generated test page through the DLL to efax over
a pair of iaxmodem software modems (the fax tests' line), and the page efax received is
written as PNG.

    fax_demo.py BUILD_DIR COM_NUMBER
"""
import os
import subprocess
import sys

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "fax"))
import faxline  # noqa: E402
from fax_session_test import Case, Failure, efix_to_pbm, read_pbm, same_bitmap  # noqa: E402

# A page of text, a rule and a block of noise, 1728 pixels wide, drawn by netpbm.
PAGE_COMMANDS = r"""
band() { pbmtext -builtin fixed "$1" | pamenlarge "$2" | pnmpad -white -left=64 -top=16 -bottom=16 |
         pnmpad -white -width=1728 -halign=0; }
pnmcat -tb <(band "trelwinfax32 demo page" 4) \
  <(pbmmake -black 1600 6 | pnmpad -white -left=64 -right=64) \
  <(band "sent by faxbulk through trelwinfax32.dll, received by efax" 2) \
  <(band "T.30 over Class 1, MH coding, 1728 pixels a line, fine resolution" 2) \
  <(pgmnoise 320 64 | pgmtopbm -threshold | pnmpad -white -left=64 -top=16 -bottom=48 |
    pnmpad -white -width=1728 -halign=0)
"""


def main():
    build, com = os.path.abspath(sys.argv[1]), int(sys.argv[2])
    case = Case("demo_fax", build, com)
    page_path, png_path = case.path("page.pbm"), os.path.join(build, "demo-fax-received.png")
    with open(page_path, "wb") as page:
        subprocess.run(["bash", "-c", PAGE_COMMANDS], stdout=page, stderr=subprocess.DEVNULL, check=True)
    try:
        with faxline.FaxLine(build, case.name, com) as line:
            print("  COM%d is %s, the calling iaxmodem; efax answers on the other one" % (com, line.local_tty))
            efax = case.efax_answering(line)
            # Without the header line, so that the page received is the page sent, bit for bit.
            case.faxbulk(["fax", "send", case.port, "5551212", case.windows_path("page.pbm"), "--no-header"])
            efax.wait(timeout=120)
        efix_to_pbm(case.path("rx.001"), case.path("received.%d.pbm"), "fax")
        same_bitmap(read_pbm(page_path)[1], case.path("received.1.pbm"), "the page efax received")
        print("  the page efax received is the page sent (bit for bit, efax's blank top band aside)")
        with open(png_path, "wb") as png:
            subprocess.run(["pnmtopng", case.path("received.1.pbm")], stdout=png, stderr=subprocess.DEVNULL, check=True)
        print("  received page (PNG): %s" % png_path)
    except (Failure, subprocess.SubprocessError, OSError, RuntimeError) as e:
        print("  the fax did not get through: %s (efax's log: %s)" % (e, case.path("efax.log")))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
