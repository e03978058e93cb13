#!/usr/bin/env python3
"""Documents as people have them, sent through the DLL to efax over an iaxmodem pair: a
landscape PDF and a portrait page at 300 dpi (each made into TIFF by ghostscript, from
PostScript written here) and a grey scan (ghostscript's grey device, LZW-compressed by libtiff).
Each page efax received is compared with netpbm's own scaling of the same source to the fax grid
(pagecells.py), both averaged over 8 x 8 cells; the header line read back from a received page;
the line time said before dialling, and the warning for a page of over a minute; a file of long
pages fax receive wrote (from a scripted caller behind tcp:) is one fax send takes.

    fax_document_test.py CASE BUILD_DIR COM_NUMBER
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fax_session_test as sessions  # noqa: E402
from fax_session_test import check, wait_exit  # noqa: E402
import faxline  # noqa: E402
import pagecells  # noqa: E402
import scriptedmodem  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
# Two error diffusions of the same grey (ours and netpbm's) agree within 0.015 on these pages
# (tests/fax/libtiff-crosscheck.sh measures them without a line); a page scaled 5 % off, or
# thresholded instead of diffused, differs by about 0.1 and 0.024. A clean line adds nothing.
MOST_CELL_DIFFERENCE = 0.02

DOCUMENT = """%!PS
/Helvetica findfont 30 scalefont setfont
1 1 12 { /n exch def 60 560 n 36 mul sub moveto (Line ) show n 4 string cvs show
  ( of a document as people have it) show } for
newpath 620 300 90 0 360 arc 6 setlinewidth stroke
0.5 setgray 60 60 260 60 rectfill
showpage
"""
GREY_SCAN = """%!PS
/Times-Roman findfont 26 scalefont setfont
1 1 10 { /n exch def 60 790 n 30 mul sub moveto (A scanned letter, line ) show n 4 string cvs show } for
0 1 63 { /i exch def i 64 div setgray 60 i 4 mul add 300 4 120 rectfill } for
0.8 setgray 60 180 420 60 rectfill 0.3 setgray 120 195 300 30 rectfill
showpage
"""
LANDSCAPE = ["-dDEVICEWIDTHPOINTS=842", "-dDEVICEHEIGHTPOINTS=595"]
PORTRAIT = ["-sPAPERSIZE=a4"]


def ghostscript(case, source, device, resolution, out, size):
    with open(case.path("source.ps"), "w") as f:
        f.write(source)
    subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=" + device, "-r%d" % resolution] + size +
                   ["-sOutputFile=" + case.path(out), case.path("source.ps")], check=True)
    return case.path(out)


def landscape_pdf(case):
    """A landscape PDF, made into a TIFF at 300 dpi as the README's recipe does."""
    with open(case.path("document.ps"), "w") as f:
        f.write(DOCUMENT)
    subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite"] + LANDSCAPE +
                   ["-sOutputFile=" + case.path("document.pdf"), case.path("document.ps")], check=True)
    subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=tiffg4", "-r300",
                    "-sOutputFile=" + case.path("document.tif"), case.path("document.pdf")], check=True)
    return case.path("document.tif"), "turned a quarter left"


def tiff_300dpi(case):
    return ghostscript(case, DOCUMENT.replace("560", "800"), "tiffg4", 300, "document.tif", PORTRAIT), "at 300 dpi"


def grey_scan(case):
    grey = ghostscript(case, GREY_SCAN, "tiffgray", 150, "scan-none.tif", PORTRAIT)
    subprocess.run(["tiffcp", "-c", "lzw:2", grey, case.path("scan.tif")], check=True)
    return case.path("scan.tif"), "grey at 150 dpi"


def send(case, line, files, extra):
    efax = case.efax_answering(line)
    try:
        run = case.faxbulk(["fax", "send", case.port, "5551212"] + files + ["--id", "+1 555 0100"] + extra)
        efax_code = wait_exit(efax, 60, "efax")
    finally:
        faxline.stop_pid(efax.pid)
    check(run.returncode == 0, "faxbulk fax send exited %d" % run.returncode)
    check(efax_code == 0, "efax exited %d" % efax_code)
    check("line time: %d pages" % len(files) in run.stderr, "no line time said before dialling")
    return run


def received_page(case, number):
    received = case.path("rx.%03d" % number)
    check(os.path.exists(received), "efax wrote no page %d" % number)
    sessions.efix_to_pbm(received, case.path("rx%d.%%03d.pbm" % number), "fax")
    return case.path("rx%d.001.pbm" % number)


def case_document(make):
    def run(case, line):
        source, said = make(case)
        run = send(case, line, [source], ["--no-header"])
        check("scaled to 1" in run.stderr and said in run.stderr, "the conversion was not said: %s" % run.stderr)
        pagecells.netpbm_fax_page(source, case.path("netpbm.pbm"))
        figure = pagecells.difference(pagecells.read_pbm(received_page(case, 1)),
                                      pagecells.read_pbm(case.path("netpbm.pbm")))
        sys.stdout.write("received page against netpbm's: cells differ by %.4f (at most %.2f)\n"
                         % (figure, MOST_CELL_DIFFERENCE))
        check(figure <= MOST_CELL_DIFFERENCE, "cells differ by %.4f from netpbm's page" % figure)
    return run


def case_header_line(case, line):
    """Two pages with a header of their own: each arrives with its band above the page, as our
    font draws it, and the page below it unchanged."""
    pages = []
    for number in (1, 2):
        pages.append(sessions.make_page(700 + number, 300))
        sessions.write_pbm(case.path("page%d.pbm" % number), pages[-1])
    send(case, line, [case.path("page1.pbm"), case.path("page2.pbm")], ["--header", "TEST %p/%n FROM %i"])
    tool = os.path.join(case.build, "bin", "fax_page_tool.exe")
    for number, rows in enumerate(pages, 1):
        band = case.path("band%d.pbm" % number)
        subprocess.run([os.path.join(HERE, "..", "support", "wine-run"), tool, "header",
                        "TEST %d/2 FROM +1 555 0100" % number, "fine", "Z:" + band], check=True)
        _, band_rows = sessions.read_pbm(band)
        _, got = sessions.read_pbm(received_page(case, number))
        check(got[:len(band_rows)] == band_rows, "page %d: the header band differs from the one our font draws" % number)
        check(got[len(band_rows):len(band_rows) + len(rows)] == rows, "page %d: the page under the header differs" % number)
    sys.stdout.write("both header bands read back as drawn\n")


def case_line_time(case, _line):
    """A full grey page is over a minute at 9600 bit/s in MH: said before the port opens (the
    case's port, which no line is linked to, so nothing is dialled)."""
    grey = ghostscript(case, "%!PS\n0.5 setgray 0 0 612 842 rectfill showpage\n", "tiffgray", 100, "grey.tif", PORTRAIT)
    run = case.faxbulk(["fax", "send", case.port, "5551212", grey, "--rate", "9600", "--no-header"])
    check(run.returncode != 0, "a send to a port that does not exist succeeded")
    check("line time: 1 pages" in run.stderr and "at 9600 bit/s" in run.stderr, "no line time said")
    check("warning: page 1 takes about" in run.stderr and "over a minute" in run.stderr, "no warning for the long page")


def case_long_pages_kept_are_sendable(case, _line):
    """A caller sends 20 pages of 65,535 lines (a scripted Class 1 modem behind tcp:): fax receive
    keeps what one page file may hold (256 MiB of bitmap: 18 of them), refuses the 19th with the
    reason, and fax send takes the file it wrote, every page of it."""
    modem = scriptedmodem.ScriptedModem(pages=20, lines=65535)
    received = case.windows_path("received.tif")
    run = case.faxbulk(["fax", "receive", "tcp:127.0.0.1:%d" % modem.port, received, "--timeout", "300"], timeout=360)
    modem.finish()
    check(run.returncode == 6, "exit %d, not 6 (a page that could not be kept)" % run.returncode)
    check("page 19 is not written: the pages so far hold more than 256 MiB of bitmap" in run.stdout + run.stderr,
          "the 19th page was not refused with its reason")
    send = case.faxbulk(["fax", "send", case.port, "5551212", received, "--no-header"], timeout=360)
    check("line time: 18 pages" in send.stderr, "fax send did not take the 18 pages received: %s" % send.stderr)
    check(send.returncode == 3, "exit %d, not 3 (the case's port has no line)" % send.returncode)


CASES = {
    "landscape_pdf": case_document(landscape_pdf),
    "tiff_300dpi": case_document(tiff_300dpi),
    "grey_scan": case_document(grey_scan),
    "header_line": case_header_line,
    "line_time": case_line_time,
    "long_pages_kept_are_sendable": case_long_pages_kept_are_sendable,
}


def run_case(case, name):
    if name in ("line_time", "long_pages_kept_are_sendable"):
        CASES[name](case, None)
        return
    with faxline.FaxLine(case.build, name, case.com) as line:
        CASES[name](case, line)


def main():
    return sessions.session_script_main("fax_document_test.py", CASES,
                                        ["iaxmodem", "efax", "efix", "gs", "tiffcp", "pamscale"], run_case,
                                        (subprocess.CalledProcessError,))


if __name__ == "__main__":
    sys.exit(main())
