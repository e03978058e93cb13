#!/usr/bin/env python3
"""The operator's section of ./run bench: what faxbulk does over long runs, each figure against
a limit measured in the same run.

(1) A 50-page fine document (a letter's running text, 24 lines a page, in PostScript written
    here, ghostscript's tiffg4 at 204 x 196 dpi) sent with the defaults (no --timeout) through
    the DLL to efax and to HylaFAX over fresh iaxmodem pairs, the two peers side by side: every
    page confirmed and received identical; its seconds against 50 times
    the seconds of the document's first page alone to the same peer in the same run. Target: at
    most 1.00 (the document's pages cost no more than single-page calls; no limit of the whole
    session cuts it).
(2) fax receive --calls forever --resources taking CALLS calls in a row from a scripted caller
    behind tcp: (scriptedmodem.py): every file a readable one-page TIFF; private bytes and
    handles after the last call against those after call 10. Target: at most 1.00 for
    handles and 1.02 for private bytes.

    operator_bench.py BUILD_DIR [CALLS]
"""
import os
import re
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fax"))
import faxline  # noqa: E402
import hylafax  # noqa: E402
import scriptedmodem  # noqa: E402
from fax_bench import print_header, row  # noqa: E402
from fax_coding_test import tiff_pages  # noqa: E402
from fax_session_test import Case, Failure, check, read_pbm, wait_exit  # noqa: E402

FIRST_COM = 350  # COM350-353, clear of the tests (below 300) and of the other benches
PAGES = 50
DOCUMENT_S = 3600
CALLS = 200
FLAT_FROM_CALL = 10
HANDLES_TARGET, PRIVATE_BYTES_TARGET = 1.00, 1.02

DOCUMENT = """%%!PS
/Times-Roman findfont 11 scalefont setfont
1 1 %d { /p exch def
  1 1 24 { /n exch def 72 760 n 18 mul sub moveto
    (Page ) show p 3 string cvs show (, line ) show n 3 string cvs show (: running text, as letters are sent.) show } for
  showpage } for
"""


def make_document(case, pages, name):
    with open(case.path(name + ".ps"), "w") as f:
        f.write(DOCUMENT % pages)
    subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sPAPERSIZE=a4", "-sDEVICE=tiffg4", "-r204x196",
                    "-sOutputFile=" + case.path(name + ".tif"), case.path(name + ".ps")], check=True)
    return tiff_pages(case, case.path(name + ".tif"), name + "-pages")


def send(case, document, pages):
    start = time.monotonic()
    run = subprocess.run(case.faxbulk_args(["fax", "send", case.port, "5551212", case.windows_path(document),
                                            "--id", "+1 555 0100"]),
                         capture_output=True, text=True, timeout=DOCUMENT_S, env=dict(os.environ, TRELWIN_BUILD_DIR=case.build))
    seconds = time.monotonic() - start
    check(run.returncode == 0 and "%d of %d pages confirmed" % (pages, pages) in run.stdout,
          "faxbulk sending %d pages: exit %d\n%s%s" % (pages, run.returncode, run.stdout, run.stderr[-2000:]))
    return seconds


def to_efax(case, line, document, pages):
    efax = case.efax_answering(line)
    seconds = send(case, document, len(pages))
    check(wait_exit(efax, 120, "efax answering") == 0, "efax failed:\n" + case.efax_log()[-2000:])
    got = [n for n in os.listdir(case.folder) if re.match(r"rx\.\d{3}$", n)]
    check(len(got) == len(pages), "efax stored %d pages of %d" % (len(got), len(pages)))
    for number, page in enumerate(pages, 1):
        pbm = case.path("efax-rx.%d.pbm" % number)
        decoded = subprocess.run(["efix", "-i", "fax", "-o", "pbm", case.path("rx.%03d" % number)], capture_output=True)
        check(decoded.returncode == 0, "efix could not read efax's page %d" % number)
        with open(pbm, "wb") as f:
            f.write(decoded.stdout)
        check(read_pbm(pbm) == page, "efax's page %d differs from the page sent" % number)
    return seconds


def to_hylafax(case, line, document, pages):
    with hylafax.HylaFax(line, case.folder) as fax:
        fax.answer()
        seconds = send(case, document, len(pages))
        fax.wait_for_session_end(120)
        received = fax.received_pages()
        check(len(received) == 1, "HylaFAX holds %d received files" % len(received))
        got = tiff_pages(case, received[0], "hylafax-rx")
    check(got == pages, "HylaFAX's %d pages are not the %d sent" % (len(got), len(pages)))
    return seconds


def peer_row(build, index, peer, deliver):
    """(name, seconds, limit) for the document to one peer: its first page alone, then all of it."""
    seconds = {}
    for count in (1, PAGES):
        case = Case("operator_bench_%s_%d" % (peer.lower(), count), build, FIRST_COM + 2 * index + (count > 1))
        pages = make_document(case, count, "document")
        check(len(pages) == count, "ghostscript made %d pages, not %d" % (len(pages), count))
        time.sleep(faxline.CALL_TEARDOWN_S)
        sys.stderr.write("bench: %d pages to %s with the defaults\n" % (count, peer))
        with faxline.FaxLine(build, case.name, case.com) as line:
            seconds[count] = deliver(case, line, "document.tif", pages)
    return "fax: %d fine pages to %s, defaults" % (PAGES, peer), seconds[PAGES], PAGES * seconds[1]


def document_rows(build):
    """The document to efax and to HylaFAX, side by side on lines of their own."""
    peers = [("efax", to_efax), ("HylaFAX", to_hylafax)]
    with ThreadPoolExecutor(max_workers=len(peers)) as pool:
        futures = [pool.submit(peer_row, build, i, peer, deliver) for i, (peer, deliver) in enumerate(peers)]
        return [future.result() for future in futures]


def resources_after(stderr):
    """{call: (private bytes, handles)} from faxbulk's --resources lines."""
    found = re.findall(r"after call (\d+): private bytes (\d+), handles (\d+)", stderr)
    return {int(c): (int(b), int(h)) for c, b, h in found}


def calls_rows(build, calls):
    case = Case("operator_bench_calls", build, 0)
    modem = scriptedmodem.ScriptedModem(pages=1, lines=60, calls=calls)
    sys.stderr.write("bench: %d calls in a row to fax receive --calls forever\n" % calls)
    run = subprocess.run(case.faxbulk_args(["fax", "receive", "tcp:127.0.0.1:%d" % modem.port,
                                            case.windows_path("rx.tif"), "--calls", "forever", "--resources"]),
                         capture_output=True, text=True, timeout=60 * calls, env=dict(os.environ, TRELWIN_BUILD_DIR=build))
    modem.finish()
    confirmed = run.stdout.count("1 of 1 pages confirmed")
    check(confirmed == calls, "%d of %d calls confirmed their page (faxbulk's exit %d, the caller's error %r):\n%s%s"
          % (confirmed, calls, run.returncode, modem.error, run.stdout[-600:], run.stderr[-1200:]))
    bad = [n for n in range(1, calls + 1) if tiff_pages_count(case.path("rx.%03d.tif" % n)) != 1]
    check(not bad, "files that are no one-page TIFF: %s" % bad[:10])
    seen = resources_after(run.stderr)
    check(FLAT_FROM_CALL in seen and calls in seen, "no --resources line after call %d or %d" % (FLAT_FROM_CALL, calls))
    most_bytes = max(seen[c][0] for c in seen if c >= FLAT_FROM_CALL)
    most_handles = max(seen[c][1] for c in seen if c >= FLAT_FROM_CALL)
    return [("fax: %d calls, private bytes (most after call %d)" % (calls, FLAT_FROM_CALL), most_bytes,
             seen[FLAT_FROM_CALL][0], PRIVATE_BYTES_TARGET, "bytes"),
            ("fax: %d calls, handles (most after call %d)" % (calls, FLAT_FROM_CALL), most_handles,
             seen[FLAT_FROM_CALL][1], HANDLES_TARGET, "handles")]


def tiff_pages_count(path):
    info = subprocess.run(["tiffinfo", path], capture_output=True, text=True)
    return info.stdout.count("TIFF Directory") if info.returncode == 0 and not info.stderr.strip() else None


def main():
    if len(sys.argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    calls = int(sys.argv[2]) if len(sys.argv) == 3 else CALLS
    try:
        calls_table = calls_rows(build, calls)
        document_table = document_rows(build)
    except (Failure, subprocess.TimeoutExpired, subprocess.CalledProcessError, OSError, RuntimeError) as e:
        print("operator benchmark FAILED: %s" % e)
        return 1
    print_header()
    all_met = True
    for name, seconds, limit in document_table:
        all_met &= row(name, seconds, limit, seconds / limit, 1.00)
    for name, product, limit, target, unit in calls_table:
        all_met &= row(name, product, limit, product / limit, target, unit)
    print("(the document: every page confirmed and received identical, against %d times its first page alone in "
          "the same run; the calls: every file a one-page TIFF, against the figure after call %d)"
          % (PAGES, FLAT_FROM_CALL))
    return 0 if all_met else 1


if __name__ == "__main__":
    sys.exit(main())
