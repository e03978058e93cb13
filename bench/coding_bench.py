#!/usr/bin/env python3
"""The codings section of ./run bench: a 5-page text document (PostScript written here, made
into a TIFF by ghostscript's tiffg4 device at 204 x 196 dpi) sent by faxbulk through the DLL, in
one run, to efax (MH, all efax has) and to HylaFAX in MH (--coding mh), in MR (no ECM) and in
MMR (with ECM), a fresh iaxmodem pair for each call. Each session's seconds (faxbulk's start to
its end) and each coding's bytes on the line; every received page must be the page sent, bit
for bit as efix or libtiff decodes it. The limit is HylaFAX's MH session of the same run: the
two-dimensional codings must take at most as long.

    coding_bench.py BUILD_DIR
"""
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fax"))
import faxline  # noqa: E402
import hylafax  # noqa: E402
from fax_bench import print_header, row  # noqa: E402
from fax_coding_test import tiff_pages  # noqa: E402
from fax_session_test import Case, Failure, check, read_pbm, wait_exit  # noqa: E402

FIRST_COM = 320  # COM320-323, clear of the tests (below 300) and of the other benches
PAGES = 5
SESSION_S = 600
TARGET = 1.00

# Five pages of a letter's running text, a different page number and text each.
DOCUMENT = """%!PS
/Times-Roman findfont 12 scalefont setfont
1 1 5 { /p exch def
  1 1 24 { /n exch def 72 760 n 18 mul sub moveto
    (Page ) show p 2 string cvs show (, line ) show n 3 string cvs show (: running text, as letters are sent.) show } for
  showpage } for
"""

SESSIONS = [  # name, peer, faxbulk options, the coding faxbulk must choose
    ("efax, MH", "efax", [], "MH"),
    ("HylaFAX, MH", "hylafax", ["--coding", "mh", "--ecm", "off"], "MH"),
    ("HylaFAX, MR", "hylafax", ["--ecm", "off"], "MR"),
    ("HylaFAX, MMR with ECM", "hylafax", [], "MMR"),
]


def make_document(case):
    with open(case.path("document.ps"), "w") as f:
        f.write(DOCUMENT)
    subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sPAPERSIZE=a4", "-sDEVICE=tiffg4", "-r204x196",
                    "-sOutputFile=" + case.path("document.tif"), case.path("document.ps")], check=True)
    pages = tiff_pages(case, case.path("document.tif"), "document-pages")
    check(len(pages) == PAGES, "ghostscript made %d pages, not %d" % (len(pages), PAGES))
    return pages


def send(case, extra):
    start = time.monotonic()
    run = subprocess.run(case.faxbulk_args(["fax", "send", case.port, "5551212", case.windows_path("document.tif"),
                                            "--id", "+1 555 0100", "--no-header"] + extra),
                         capture_output=True, text=True, timeout=SESSION_S, env=dict(os.environ, TRELWIN_BUILD_DIR=case.build))
    seconds = time.monotonic() - start
    check(run.returncode == 0, "faxbulk sending: exit %d\n%s%s" % (run.returncode, run.stdout, run.stderr))
    return run, seconds


def to_efax(case, line, extra, pages):
    efax = case.efax_answering(line)
    run, seconds = send(case, extra)
    check(wait_exit(efax, SESSION_S, "efax answering") == 0, "efax failed:\n" + case.efax_log())
    for number, page in enumerate(pages, 1):
        pbm = case.path("efax-rx.%d.pbm" % number)
        decoded = subprocess.run(["efix", "-i", "fax", "-o", "pbm", case.path("rx.%03d" % number)],
                                 capture_output=True)
        check(decoded.returncode == 0, "efix could not read efax's page %d" % number)
        with open(pbm, "wb") as f:
            f.write(decoded.stdout)
        check(read_pbm(pbm) == page, "efax's page %d differs from the page sent" % number)
    return run, seconds


def to_hylafax(case, line, extra, pages):
    with hylafax.HylaFax(line, case.folder) as fax:
        fax.answer()
        run, seconds = send(case, extra)
        fax.wait_for_session_end(60)
        received = fax.received_pages()
        check(len(received) == 1, "HylaFAX holds %d received files" % len(received))
        got = tiff_pages(case, received[0], "hylafax-rx")
    check(got == pages, "HylaFAX's %d pages are not the %d sent" % (len(got), len(pages)))
    return run, seconds


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    results = []
    try:
        for i, (name, peer, extra, coding) in enumerate(SESSIONS):
            case = Case("coding_bench_%d" % (i + 1), build, FIRST_COM + i)
            pages = make_document(case)
            time.sleep(faxline.CALL_TEARDOWN_S)
            sys.stderr.write("bench: %d pages to %s\n" % (PAGES, name))
            with faxline.FaxLine(build, case.name, case.com) as line:
                run, seconds = (to_efax if peer == "efax" else to_hylafax)(case, line, extra, pages)
            check("fax: pages in %s" % coding in run.stderr, "%s: faxbulk did not choose %s" % (name, coding))
            sizes = [int(b) for b in re.findall(r"page \d+/%d: \d+ lines, (\d+) bytes" % PAGES, run.stderr)]
            check(len(sizes) == PAGES, "%s: no size for every page" % name)
            results.append((name, seconds, sum(sizes)))
    except (Failure, subprocess.TimeoutExpired, subprocess.CalledProcessError, OSError, RuntimeError) as e:
        print("coding benchmark FAILED: %s" % e)
        return 1
    print_header()
    limit = results[1][1]
    all_met = True
    for name, seconds, _ in results:
        target = TARGET if "MR" in name else None
        all_met &= row("fax: %d text pages to %s" % (PAGES, name), seconds, limit, seconds / limit, target)
    print("fax: the document on the line: " + "; ".join("%s %d bytes" % (name, size) for name, _, size in results) +
          " (every page received identical; limit: HylaFAX in MH in the same run)")
    return 0 if all_met else 1


if __name__ == "__main__":
    sys.exit(main())
