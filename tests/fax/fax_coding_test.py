#!/usr/bin/env python3
"""The codings on the line, end to end: faxbulk.exe under Wine through trelwinfax32.dll against
HylaFAX (hylafax.py) on an iaxmodem pair, with pages ghostscript made from a PostScript
document written here. Pages are compared bit for bit as libtiff's tifftopnm decodes them:
ghostscript's page against the one HylaFAX or faxbulk received. A caller scripted behind
tcp: (scriptedmodem.py) calls twice for `fax receive --calls`.

    fax_coding_test.py CASE BUILD_DIR COM_NUMBER
"""
import os
import random
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faxline  # noqa: E402
import hylafax  # noqa: E402
import scriptedmodem  # noqa: E402
from fax_session_test import check, read_pbm, session_script_main  # noqa: E402

SESSION_S = 240   # two ghostscript pages in MR without ECM end well within this, or the test fails

DOCUMENT = """%!PS
/Helvetica findfont 13 scalefont setfont
1 1 8 { /n exch def 60 770 n 22 mul sub moveto (Line ) show n 4 string cvs show
  ( of a page made by ghostscript: the quick brown fox jumps over the lazy dog 0123456789) show } for
newpath 420 90 50 0 360 arc 2 setlinewidth stroke
showpage
"""


def ghostscript_page(case, device, resolution, name):
    """A one-page TIFF from the document by one of ghostscript's fax devices."""
    with open(case.path("document.ps"), "w") as f:
        f.write(DOCUMENT)
    out = case.path(name)
    run = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sPAPERSIZE=a4", "-sDEVICE=" + device,
                          "-r" + resolution, "-sOutputFile=" + out, case.path("document.ps")],
                         capture_output=True, text=True)
    check(run.returncode == 0, "ghostscript's %s failed: %s" % (device, run.stderr))
    return out


def tiff_pages(case, tiff, prefix):
    """Every page of a TIFF as libtiff decodes it: a list of (width, rows)."""
    for old in os.listdir(case.folder):
        if old.startswith(prefix + "."):
            os.remove(case.path(old))
    run = subprocess.run(["tiffsplit", tiff, case.path(prefix + ".")], capture_output=True, text=True)
    check(run.returncode == 0, "tiffsplit could not read %s: %s" % (tiff, run.stderr))
    pages = []
    for name in sorted(n for n in os.listdir(case.folder) if n.startswith(prefix + ".") and n.endswith(".tif")):
        pbm = case.path(name + ".pbm")
        with open(pbm, "wb") as out:
            decoded = subprocess.run(["tifftopnm", case.path(name)], stdout=out, stderr=subprocess.PIPE, text=True)
        check(decoded.returncode == 0, "tifftopnm could not read %s: %s" % (name, decoded.stderr))
        pages.append(read_pbm(pbm))
    return pages


def same_pages(case, sent_tiffs, received_tiff, what):
    sent = [page for i, tiff in enumerate(sent_tiffs) for page in tiff_pages(case, tiff, "sent%d" % i)]
    received = tiff_pages(case, received_tiff, "received-pages")
    check(len(received) == len(sent), "%s: %d pages, %d sent" % (what, len(received), len(sent)))
    for number, (want, got) in enumerate(zip(sent, received), 1):
        check(want == got, "%s: page %d differs from the one sent (%d and %d lines)"
              % (what, number, len(want[1]), len(got[1])))


def tiff_field(tiff, name):
    info = subprocess.run(["tiffinfo", tiff], capture_output=True, text=True)
    check(info.returncode == 0, "tiffinfo could not read %s: %s" % (tiff, info.stderr))
    return re.findall(r"%s: ([^\n]*)" % re.escape(name), info.stdout)


def faxbulk_sends(case, fax, pages, extra, coding):
    """faxbulk sends the pages to HylaFAX in `coding`; HylaFAX's file holds them, bit for bit."""
    fax.answer()
    run = case.faxbulk(["fax", "send", case.port, "5551212"] + pages + ["--id", "+1 555 0100", "--no-header"] + list(extra),
                       timeout=SESSION_S)
    fax.wait_for_session_end(30)
    log = fax.session_logs()[-1]
    sys.stdout.write(run.stderr + run.stdout + log[-2500:])
    check(run.returncode == 0, "faxbulk fax send exited %d" % run.returncode)
    check("fax: pages in %s" % coding in run.stderr, "faxbulk did not choose %s" % coding)
    check(", %s, " % coding in run.stdout, "faxbulk's summary does not name %s" % coding)
    hylafax_coding = {"MH": "1-D MH", "MR": "2-D MR", "MMR": "2-D MMR"}[coding]
    check(len(re.findall(r"RECV FAX .*page \d+ in .*, %s," % hylafax_coding, log)) == len(pages),
          "HylaFAX's log does not say it received %d pages in %s" % (len(pages), hylafax_coding))
    received = fax.received_pages()
    check(len(received) == 1, "HylaFAX holds %d received files, not 1" % len(received))
    same_pages(case, pages, received[0], "the pages HylaFAX received")
    return run


def case_send_mmr(case, line):
    """Two fine pages from ghostscript's MR and MMR devices go in MMR with ECM. (A session has one
    resolution: a standard page among fine ones would make every page standard.)"""
    pages = [ghostscript_page(case, "tiffg32d", "204x196", "g32d.tif"), ghostscript_page(case, "tiffg4", "204x196", "g4.tif")]
    with hylafax.HylaFax(line, case.folder) as fax:
        faxbulk_sends(case, fax, pages, [], "MMR")


def case_send_halftone_in_mh(case, line):
    """A page of scattered dots (a halftone's short runs, nothing like the line above) is smaller
    in MH than in MR or MMR: it goes in MH although both sides have MMR and ECM, and says why."""
    rng = random.Random(7)
    rows = [bytes(sum(0x80 >> b for b in range(8) if rng.random() < 0.12) for _ in range(1728 // 8))
            for _ in range(150)]
    with open(case.path("dots.pbm"), "wb") as f:
        f.write(b"P4\n1728 150\n" + b"".join(rows))
    page = case.path("dots.tif")
    subprocess.run(["pnmtotiff", "-g4", "-xresolution", "204", "-yresolution", "196", case.path("dots.pbm")],
                   stdout=open(page, "wb"), check=True)
    with hylafax.HylaFax(line, case.folder) as fax:
        run = faxbulk_sends(case, fax, [page], [], "MH")
    check(re.search(r"the pages are smaller in MH \(\d+ bytes\) than in MMR", run.stderr) is not None,
          "faxbulk did not say why it chose MH")


def case_send_mr_capped(case, line):
    """--coding mr: the same pages in MR although both sides have MMR and ECM."""
    pages = [ghostscript_page(case, "tiffg32d", "204x196", "g32d.tif"), ghostscript_page(case, "tiffg4", "204x196", "g4.tif")]
    with hylafax.HylaFax(line, case.folder) as fax:
        faxbulk_sends(case, fax, pages, ["--coding", "mr"], "MR")


def case_receive_unconverted_mmr(case, line):
    """HylaFAX with its conversion on the fly off (ModemSoftRTFCC: no) sends its job of a
    ghostscript MMR page as it is: faxbulk offers MMR under ECM, receives it and stores it in MMR
    (--store mmr), a file libtiff reads (tiffinfo, tifftopnm, tiff2pdf) bit for bit."""
    page = ghostscript_page(case, "tiffg4", "204x196", "g4.tif")
    with hylafax.HylaFax(line, case.folder, modem_config="ModemSoftRTFCC:         no\n") as fax:
        fax.serve()
        receiver, seen = case.start_receiver(
            ["fax", "receive", case.port, case.windows_path("received.tif"), "--store", "mmr",
             "--id", "+1 555 0199", "--timeout", str(SESSION_S)])
        try:
            job = fax.sendfax("5551212", [page], extra=["-m"])
            out, err = receiver.communicate(timeout=SESSION_S)
            fax.wait_for_job(job, 60)
        finally:
            faxline.stop_pid(receiver.pid)
        state = fax.job_state(job)
        sys.stdout.write(seen + err + out + fax.session_logs()[-1][-2500:])
    check(receiver.returncode == 0, "faxbulk fax receive exited %d" % receiver.returncode)
    check(state.get("state") == "7", "HylaFAX's job did not finish: state %s, status %r"
          % (state.get("state"), state.get("status")))
    check(re.search(r"caller: DCS .*, MMR, .*ECM", err) is not None, "the caller's DCS did not choose MMR with ECM")
    check(re.search(r"1 of 1 pages confirmed, 14400 bit/s, fine, MMR, ECM, waited [0-9.]+ s for the call, call [0-9.]+ s",
                    out) is not None, "the summary does not say so: %s" % out)
    received = case.path("received.tif")
    check(tiff_field(received, "Compression Scheme") == ["CCITT Group 4"], "the file is not stored in MMR")
    same_pages(case, [page], received, "the page faxbulk received")
    pdf = subprocess.run(["tiff2pdf", "-o", case.path("received.pdf"), received], capture_output=True, text=True)
    check(pdf.returncode == 0, "tiff2pdf could not read it: %s" % pdf.stderr)
    with open(case.path("received.pdf"), "rb") as f:
        check(f.read(5) == b"%PDF-", "tiff2pdf wrote no PDF")


STATION_ID = "+1 555 0177"


def case_receive_calls(case, _line):
    """--calls 2: call after call on one port, a file and a summary line for each, the station
    identity of --id in both calls' CSI."""
    modem = scriptedmodem.ScriptedModem(pages=1, lines=60, calls=2)
    run = case.faxbulk(["fax", "receive", "tcp:127.0.0.1:%d" % modem.port, case.windows_path("received.tif"),
                        "--calls", "2", "--timeout", "120", "--id", STATION_ID], timeout=300)
    modem.finish()
    sys.stdout.write(run.stderr + run.stdout)
    csi = [bytes(f[3:23])[::-1].decode(errors="replace").strip() for f in modem.log["frames"]
           if len(f) >= 23 and f[2] & 0xFE == 0x40]
    check(csi == [STATION_ID] * 2, "the CSI frames of the two calls carry %s, not %s" % (csi, STATION_ID))
    check(run.returncode == 0, "faxbulk fax receive --calls 2 exited %d" % run.returncode)
    for call in (1, 2):
        name = "received.%03d.tif" % call
        check(re.search(r"fax receive: call %d: 1 of 1 pages confirmed, .*waited [0-9.]+ s for the call, "
                        r"call [0-9.]+ s, .*%s" % (call, re.escape(name)), run.stdout) is not None,
              "no summary line for call %d naming %s" % (call, name))
        check(tiff_field(case.path(name), "Image Length") == ["60"], "%s does not hold the 60-line page" % name)
    check(not os.path.exists(case.path("received.tif")), "the unnumbered file was written too")


CASES = {
    "send_mmr_to_hylafax": case_send_mmr,
    "send_halftone_in_mh_to_hylafax": case_send_halftone_in_mh,
    "send_mr_capped_to_hylafax": case_send_mr_capped,
    "receive_unconverted_mmr_from_hylafax": case_receive_unconverted_mmr,
    "receive_calls": case_receive_calls,
}


def run_case(case, name):
    if name == "receive_calls":
        CASES[name](case, None)  # a scripted caller, no line
        return
    with faxline.FaxLine(case.build, name, case.com) as line:
        CASES[name](case, line)


def main():
    return session_script_main("fax_coding_test.py", CASES,
                               ["iaxmodem", "gs", "faxgetty", "faxq", "hfaxd", "sendfax", "tiffsplit", "tifftopnm",
                                "tiffinfo", "tiff2pdf"],
                               run_case, extra_errors=[RuntimeError])


if __name__ == "__main__":
    sys.exit(main())
