#!/usr/bin/env python3
"""End-to-end fax sessions against HylaFAX: faxbulk.exe under Wine through trelwinfax32.dll on
one modem of an iaxmodem pair, HylaFAX (hylafax.py: faxgetty answering; faxq, hfaxd and
sendfax sending) on the other. Pages are compared as bitmaps: HylaFAX's received TIFF decoded
by libtiff (tifftopnm), faxbulk's by efix.

    hylafax_session_test.py CASE BUILD_DIR COM_NUMBER
"""
import os
import random
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capturefile  # noqa: E402
import faxline  # noqa: E402
import hylafax  # noqa: E402
from fax_badline_test import ANSWERER_MCF_TO_PAGE_1  # noqa: E402
from fax_session_test import (check, efix_to_pbm, make_page, same_bitmap, session_script_main,  # noqa: E402
                               write_pbm)  # noqa: E402

SESSION_S = 150   # a one-page session of either side ends well within this, or the test fails


def tiff_to_pbm(tiff, pbm):
    """A TIFF page as libtiff decodes it (whatever coding HylaFAX stored)."""
    with open(pbm, "wb") as out:
        run = subprocess.run(["tifftopnm", tiff], stdout=out, stderr=subprocess.PIPE, text=True)
    check(run.returncode == 0, "tifftopnm could not read %s: %s" % (tiff, run.stderr.strip()))


def last_session_log(fax):
    logs = fax.session_logs()
    check(logs, "HylaFAX wrote no session log")
    return logs[-1]


def speckled_page(seed, height, noisy_rows):
    """A test page whose first noisy_rows rows are dense noise: long coded data for a short page."""
    rng = random.Random(seed)
    rows = make_page(seed, height)
    return [bytes(rng.getrandbits(8) & rng.getrandbits(8) for _ in range(len(rows[0]))) for _ in range(noisy_rows)] + \
        rows[noisy_rows:]


def faxbulk_calls(case, fax, extra, rows):
    """One fine page from faxbulk to HylaFAX answering, however it ends: faxbulk's run and
    HylaFAX's log."""
    page = case.path("page.pbm")
    write_pbm(page, rows)
    fax.answer()
    run = case.faxbulk(["fax", "send", case.port, "5551212", page, "--fine", "--id", "+1 555 0100", "--no-header",
                        "--capture", case.path("session.cap")] + list(extra), timeout=SESSION_S)
    fax.wait_for_session_end(30)
    log = last_session_log(fax)
    sys.stdout.write(run.stderr[-4000:] + log[-6000:])
    return run, log


def faxbulk_sends(case, line, fax, extra=(), rows=None):
    """One fine page from faxbulk to HylaFAX answering; returns faxbulk's run and HylaFAX's log."""
    rows = rows or make_page(1901, 400)
    run, log = faxbulk_calls(case, fax, extra, rows)
    check(run.returncode == 0, "faxbulk fax send exited %d" % run.returncode)
    check("1 of 1 pages confirmed" in run.stdout, "no summary of 1 confirmed page")
    check('remote "+1 555 0142"' in run.stdout, "the summary lacks HylaFAX's identity")
    check(re.search(r"RECV FAX \(\d+\): recvq/\S+ from \+1 555 0100, .* 1 pages", log) is not None,
          "HylaFAX's log does not say it received 1 page from faxbulk")
    pages = fax.received_pages()
    check(len(pages) == 1, "HylaFAX holds %d received files, not 1" % len(pages))
    tiff_to_pbm(pages[0], case.path("hylafax-rx.pbm"))
    same_bitmap(rows, case.path("hylafax-rx.pbm"), "the page HylaFAX received")
    return run, log


def faxbulk_receives(case, line, fax, extra=(), pages=1):
    """Fine pages from HylaFAX (sendfax through hfaxd and faxq) to faxbulk answering."""
    sent = [make_page(1902 + n, 400) for n in range(pages)]
    tifs = []
    for n, rows in enumerate(sent):
        write_pbm(case.path("src%d.pbm" % n), rows)
        tif = subprocess.run(["efix", "-i", "pbm", "-o", "tiffg3", case.path("src%d.pbm" % n)], capture_output=True)
        check(tif.returncode == 0, "efix could not make the TIFF page")
        with open(case.path("src%d.tif" % n), "wb") as f:
            f.write(tif.stdout)
        tifs.append(case.path("src%d.tif" % n))
    fax.serve()
    receiver, seen = case.start_receiver(
        ["fax", "receive", case.port, case.windows_path("received.tif"), "--id", "+1 555 0199",
         "--capture", case.windows_path("session.cap"), "--timeout", str(SESSION_S)] + list(extra))
    try:
        start = time.monotonic()
        # -m: fine resolution (sendfax's default is standard).
        job = fax.sendfax("5551212", tifs, extra=["-m"])
        out, err = receiver.communicate(timeout=SESSION_S)
        seconds = time.monotonic() - start
        fax.wait_for_job(job, 60)
    finally:
        faxline.stop_pid(receiver.pid)
    log = last_session_log(fax)
    sys.stdout.write(seen + err + out + "(faxbulk ended %.1f s after sendfax)\n" % seconds + log[-3000:])
    state = fax.job_state(job)
    check(receiver.returncode == 0, "faxbulk fax receive exited %d" % receiver.returncode)
    check("%d of %d pages confirmed" % (pages, pages) in out, "no summary of %d confirmed pages" % pages)
    check(state.get("state") == "7" and state.get("npages") == str(pages),
          "HylaFAX's job is not done with %d pages sent: state %s, pages %s, status %r"
          % (pages, state.get("state"), state.get("npages"), state.get("status")))
    efix_to_pbm(case.path("received.tif"), case.path("received.%03d.pbm"))
    for n, rows in enumerate(sent):
        same_bitmap(rows, case.path("received.%03d.pbm" % (n + 1)), "page %d faxbulk received" % (n + 1))
    check(not os.path.exists(case.path("received.%03d.pbm" % (pages + 1))),
          "faxbulk received more pages than HylaFAX sent")
    return out, log


# HylaFAX's session log names the error correction mode it agreed to, as caller and as answerer.
HYLAFAX_ECM = re.compile(r"REMOTE (wants|supports) T\.30 Annex A, (64|256)-byte ECM")


def check_ecm(case, run_stdout, log, used):
    """Both sides agree on whether the page went in error correction mode: faxbulk's summary,
    HylaFAX's log, and the PPS frames (or their absence) that faxbulk's capture holds, which
    show-capture names with the blocks of FCD frames."""
    check((", ECM," in run_stdout) == used, "faxbulk's summary %s ECM" % ("lacks" if used else "names"))
    check((HYLAFAX_ECM.search(log) is not None) == used,
          "HylaFAX's log %s error correction mode" % ("does not name" if used else "names"))
    records = capturefile.read_capture(case.path("session.cap"))
    pps = [f for direction in "TR" for f in capturefile.frames(records, direction) if f[2] & 0xFE == 0xBE]
    check(bool(pps) == used, "the capture holds %d PPS frames" % len(pps))
    shown = case.faxbulk(["show-capture", case.windows_path("session.cap")])
    check(shown.returncode == 0, "show-capture exited %d" % shown.returncode)
    blocks = re.findall(r"ECM block: FCD frames 0-\d+ \(\d+ of 256\), 3 RCP", shown.stdout)
    check(bool(blocks) == used and ("PPS (final, X=" in shown.stdout) == used,
          "show-capture names %d ECM blocks and %s PPS" % (len(blocks), "a" if "PPS (" in shown.stdout else "no"))
    # The PPS after a block counts its frames as a reader does (the field on the line is one less).
    counted = re.findall(r"ECM block: FCD frames 0-\d+ \((\d+) of 256\).*?PPS \(final, X=[01]\): "
                         r"\w+, page \d+, block \d+, (\d+) frames", shown.stdout, re.S)
    check(len(counted) == len(blocks) and all(block == pps for block, pps in counted),
          "frames in each block against its PPS: %s" % counted)


def case_send(ecm):
    def run(case, line, fax):
        out, log = faxbulk_sends(case, line, fax, [] if ecm else ["--ecm", "off"])
        check_ecm(case, out.stdout, log, ecm)
    return run


def case_send_small_frames(case, line, fax):
    """--ecm 64: frames of 64 octets, so that a page of about 25 KB takes two partial pages
    (PPS-NULL, then PPS-EOP), both confirmed, the page identical."""
    out, log = faxbulk_sends(case, line, fax, ["--ecm", "64"], rows=speckled_page(1903, 400, 40))
    check_ecm(case, out.stdout, log, True)
    check("REMOTE wants T.30 Annex A, 64-byte ECM" in log, "HylaFAX was not asked for 64-octet frames")
    blocks = re.findall(r"RECV received (\d+) frames of block (\d+) of page 1", log)
    check(len(blocks) >= 2, "HylaFAX received %d partial pages, not two or more: %s" % (len(blocks), blocks))


def case_receive(ecm):
    def run(case, line, fax):
        out, log = faxbulk_receives(case, line, fax, [] if ecm else ["--ecm", "off"])
        check_ecm(case, out, log, ecm)
    return run


def case_receive_ecm_mcf_lost_mid_document(case, line, fax):
    """Two pages; faxbulk's MCF to page 1's PPS-MPS is silenced. No page data follows it in
    time, so faxbulk sends the MCF again, which HylaFAX hears while it still waits for an answer:
    it sends page 2 without asking again, and both pages arrive once each."""
    out, log = faxbulk_receives(case, line, fax, pages=2)
    check(line.proxy.report()["local"]["silenced_packets"] > 0, "the proxy silenced nothing")
    check(log.count("SEND send PPS") == 2, "HylaFAX sent %d PPS for 2 pages of one block each: it did not hear "
          "the MCF sent again in time" % log.count("SEND send PPS"))


def case_receive_ecm_mcf_lost(case, line, fax):
    """faxbulk answering sends CED, CSI and DIS, CFR, then the MCF to the page's PPS-EOP, which
    the line silences. HylaFAX hears no MCF and asks again: faxbulk answers MCF once more and
    keeps the page once; HylaFAX's job ends done with one page."""
    out, log = faxbulk_receives(case, line, fax)
    check_ecm(case, out, log, True)
    check(line.proxy.report()["local"]["silenced_packets"] > 0, "the proxy silenced nothing")
    check(log.count("SEND send PPS") >= 2, "HylaFAX did not ask again after the silenced MCF")


def case_send_ecm_response_lost(command, count):
    """The line silences HylaFAX's answer to faxbulk's command (CFR to DCS and training, MCF to
    the PPS of the page): faxbulk hears nothing, sends the command again, and the page arrives
    once, whole."""
    def run(case, line, fax):
        out, log = faxbulk_sends(case, line, fax)
        check_ecm(case, out.stdout, log, True)
        check(line.proxy.report()["remote"]["silenced_packets"] > 0, "the proxy silenced nothing")
        records = capturefile.read_capture(case.path("session.cap"))
        sent = [f for f in capturefile.frames(records, "T") if f[2] & 0xFE == command]
        check(len(sent) == count, "faxbulk sent the command %d times, not %d" % (len(sent), count))
    return run


def case_send_plain_crp(case, line, fax):
    """Without ECM, faxbulk's EOP reaches HylaFAX damaged (the line makes noise of its frame):
    HylaFAX answers CRP, faxbulk sends the EOP again, not the page, and the page arrives once."""
    out, log = faxbulk_sends(case, line, fax, ["--ecm", "off"])
    check(line.proxy.report()["local"]["damaged_packets"] > 0, "the proxy damaged nothing")
    records = capturefile.read_capture(case.path("session.cap"))
    got = [f[2] & 0xFE for f in capturefile.frames(records, "R")]
    sent = [f[2] & 0xFE for f in capturefile.frames(records, "T")]
    check(0x1A in got, "HylaFAX did not answer CRP: %s" % [hex(k) for k in got])
    check(sent.count(0x2E) == 2 and sent.count(0x82) == 1, "faxbulk's frames: %s" % [hex(k) for k in sent])
    check("refused" not in out.stdout, "a page called refused: %s" % out.stdout)


def case_send_ecm_ctc(case, line, fax):
    """With ECM, the line makes noise of the same stretch of every block faxbulk sends: the
    frames there never arrive, four PPRs on the block bring CTC, which HylaFAX answers CTR. What
    faxbulk reports confirmed HylaFAX holds, identical."""
    rows = speckled_page(1904, 400, 40)
    run, log = faxbulk_calls(case, fax, ["--ecm", "on"], rows)
    check(line.proxy.report()["local"]["damaged_packets"] > 0, "the proxy damaged nothing")
    records = capturefile.read_capture(case.path("session.cap"))
    sent = [f[2] & 0xFE for f in capturefile.frames(records, "T")]
    got = [f[2] & 0xFE for f in capturefile.frames(records, "R")]
    check(sent.count(0x12) >= 1 and 0xC4 in got, "no CTC answered CTR: sent %s, got %s"
          % ([hex(k) for k in sent], [hex(k) for k in got]))
    check(got[:got.index(0xC4)].count(0xBC) == 4, "not four PPRs before the first CTC: %s" % [hex(k) for k in got])
    check("RECV sent fourth PPR" in log and "RECV recv CTC" in log and "RECV send CTR" in log,
          "HylaFAX's log does not name the fourth PPR, the CTC and its CTR")
    if run.returncode == 0:
        pages = fax.received_pages()
        check(len(pages) == 1, "faxbulk confirmed the page, HylaFAX holds %d files" % len(pages))
        tiff_to_pbm(pages[0], case.path("hylafax-rx.pbm"))
        same_bitmap(rows, case.path("hylafax-rx.pbm"), "the page faxbulk had confirmed")
    else:
        check(run.returncode in (12, 14) and "1 of 1 pages confirmed" not in run.stdout,
              "exit %d: %s" % (run.returncode, run.stdout))


def case_receive_damaged_dcs(case, line, fax):
    """HylaFAX's DCS reaches faxbulk damaged (the line makes noise of the frame, its TSI comes
    whole). The modem drops the damaged frame without a word, so faxbulk has heard a TSI alone:
    after T4 it sends DIS again, once; HylaFAX, which does not send its DCS again on its own in
    that time, answers the DIS with DCS, and the page arrives once."""
    out, log = faxbulk_receives(case, line, fax)
    check(line.proxy.report()["remote"]["damaged_packets"] > 0, "the proxy damaged nothing")
    records = capturefile.read_capture(case.path("session.cap"))
    sent = [f[2] & 0xFE for f in capturefile.frames(records, "T")]
    got = [f[2] & 0xFE for f in capturefile.frames(records, "R")]
    check(sent.count(0x80) == 2, "faxbulk sent DIS %d times, not once again" % sent.count(0x80))
    check(got.count(0x42) == 2 and got.count(0x82) == 1, "not a TSI alone, then TSI and DCS: %s" % [hex(k) for k in got])


CASES = {
    "send_ecm_to_hylafax": case_send(True),
    "receive_ecm_from_hylafax": case_receive(True),
    "send_plain_to_hylafax": case_send(False),
    "receive_plain_from_hylafax": case_receive(False),
    "receive_ecm_mcf_lost": case_receive_ecm_mcf_lost,
    "send_ecm_64_to_hylafax": case_send_small_frames,
    "send_ecm_cfr_lost": case_send_ecm_response_lost(0x82, 2),
    "send_ecm_mcf_lost": case_send_ecm_response_lost(0xBE, 2),
    "receive_ecm_mcf_lost_mid_document": case_receive_ecm_mcf_lost_mid_document,
    "send_plain_crp": case_send_plain_crp,
    "send_ecm_ctc": case_send_ecm_ctc,
    "receive_damaged_dcs_from_hylafax": case_receive_damaged_dcs,
}

# Each case's line: plain, or with the impairment proxy doing one thing to it.
IMPAIRMENTS = {
    "receive_ecm_mcf_lost": faxline.Impairment(seed=24, silence={"local": ANSWERER_MCF_TO_PAGE_1}),
    # HylaFAX answering sends CED, NSF+CSI+DIS, CFR, then MCF to the page's PPS.
    "send_ecm_cfr_lost": faxline.Impairment(seed=25, silence={"remote": 3}),
    "send_ecm_mcf_lost": faxline.Impairment(seed=26, silence={"remote": ANSWERER_MCF_TO_PAGE_1}),
    "receive_ecm_mcf_lost_mid_document": faxline.Impairment(seed=27, silence={"local": ANSWERER_MCF_TO_PAGE_1}),
    # faxbulk calling sends CNG, TSI+DCS, TCF, the page, then EOP: its frame after a second of flags.
    "send_plain_crp": faxline.Impairment(seed=28, damage={"local": "5@44:52"}),
    # Every block faxbulk sends (the 4th burst, after CNG, TSI+DCS and TCF, then every other one:
    # each PPS between): the stretch after the training and the flags ahead of the frames.
    "send_ecm_ctc": faxline.Impairment(seed=29, damage={"local": "4/2@18:32"}),
    # HylaFAX calling sends CNG, then TSI and DCS: the DCS at the end of that frame set.
    "receive_damaged_dcs_from_hylafax": faxline.Impairment(seed=30, damage={"remote": "2@82:92"}),
}


def run_on_hylafax_line(case, name):
    with faxline.FaxLine(case.build, name, case.com, IMPAIRMENTS.get(name)) as line, \
            hylafax.HylaFax(line, case.folder) as fax:
        CASES[name](case, line, fax)


def main():
    return session_script_main("hylafax_session_test.py", CASES,
                               ["iaxmodem", "efix", "faxgetty", "faxq", "hfaxd", "sendfax", "tifftopnm"],
                               run_on_hylafax_line, extra_errors=[RuntimeError])


if __name__ == "__main__":
    sys.exit(main())
