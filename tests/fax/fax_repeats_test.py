#!/usr/bin/env python3
"""faxbulk against scripted modems behind tcp: (scriptedecm.py, scriptedcaller.py): the repeats
of T.30's commands, and what a receiver confirms.

Sending: CRP to a post-page command without ECM has the command go again, the page not; CRP
every time ends as no usable answer; a block given up (EOR) leaves its page unconfirmed and the
next page goes. Receiving: a page is confirmed only when it is kept (one that does not decode
in the coding its DCS chose is not; a page refused and sent again with ECM is the same page;
a frame between page data and its command loses neither); a DCS heard damaged is waited for
again before DIS goes again, after FTT DIS does not go again, and a caller stepping down
through its trainings is waited for, within a bound. Whatever the session's end, a receiver
that exits 0 holds every page the caller was told was confirmed. Every frame is told with the
phase it came in, in the progress output and in show-capture.

    fax_repeats_test.py CASE BUILD_DIR COM_NUMBER
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fax_ecm_test import receive, send  # noqa: E402
from fax_session_test import check, efix_to_pbm, read_pbm, session_script_main  # noqa: E402
from scriptedcaller import CRP, RR, ScriptedCaller  # noqa: E402
from scriptedecm import ScriptedEcmAnswerer, ScriptedEcmCaller  # noqa: E402

EXIT_OK, EXIT_FAILED, EXIT_PAGES_REFUSED = 0, 12, 14


def frames_sent(scripted):
    return [kind for kind, _ in scripted.log["frames"]]


# ---- sending: (answers to each post-page command, ECM answers, pages, exit, summary has, what the answerer saw)

def plain_send(post_page, pages=1):
    answerer = ScriptedEcmAnswerer([], post_page=post_page)
    return answerer, ["--ecm", "off"], pages


SEND_CASES = {
    # CRP once: the EOP again, the page once, nothing refused.
    "send_plain_crp_once": (lambda: plain_send(["CRP"]), EXIT_OK, "1 of 1 pages confirmed",
                            {"EOP": 2, "DCS": 1, "pages": 1}),
    # CRP to every EOP: the command goes within its limit, then the call ends.
    "send_plain_crp_every_time": (lambda: plain_send(["CRP"] * 10), EXIT_FAILED, "no usable answer to EOP",
                                  {"EOP": 4, "DCS": 1, "pages": 1}),
    # An MCF heard damaged: the EOP again, the page once.
    "send_plain_damaged_mcf": (lambda: plain_send(["DAMAGED"]), EXIT_OK, "1 of 1 pages confirmed",
                               {"EOP": 2, "DCS": 1, "pages": 1}),
    # Page 1's block refused at every rate (EOR): page 2 still goes and is confirmed.
    "send_eor_then_next_page": (lambda: (ScriptedEcmAnswerer(["PPR"] * 16), ["--ecm", "64"], 2), EXIT_PAGES_REFUSED,
                                "1 of 2 pages confirmed (page 1 not confirmed (EOR))", {"EOR": 1, "PPS": 17}),
}


def run_send_case(case, name):
    make, code, text, counts = SEND_CASES[name]
    answerer, options, pages = make()
    run = send(case, answerer, options, pages)
    check(run.returncode == code and text in run.stdout, "exit %d, not %d with \"%s\": %s"
          % (run.returncode, code, text, run.stdout))
    check("refused" not in run.stdout or "refused" in text, "a page called refused: %s" % run.stdout)
    sent = frames_sent(answerer)
    seen = {key: len(answerer.log["pages"]) if key == "pages" else sent.count(key) for key in counts}
    check(seen == counts, "frames and pages the answerer got: %s, not %s (%s)" % (seen, counts, sent))


# ---- receiving: a plan of transmissions, the exit, what the summary says, the pages kept

def plan_pages(lines, **extra):
    return [dict(page=n + 1, lines=count, **extra) for n, count in enumerate(lines)]


RECEIVE_CASES = {
    # Page 1 coded in MH under a DCS that says MMR: it does not decode, and is not confirmed.
    "receive_undecodable_ecm_page": (
        [dict(page=1, lines=30, ecm=True, coding="MH", dcs_coding="MMR")] + plan_pages([31, 32], ecm=True, coding="MMR")[1:],
        EXIT_PAGES_REFUSED, "does not decode"),
    # Page 1 refused (RTN) without ECM, then sent again with it: one page, the first.
    "receive_refused_then_ecm": (
        [dict(page=1, lines=40, coding="NOISE"), dict(page=1, lines=40, ecm=True)],
        EXIT_OK, "1 of 1 pages confirmed (page 1 refused (RTN))"),
    # A CRP after page 2's data, an RR after page 3's: the data and the command that follows are the page's.
    "receive_frame_before_command": (
        [dict(page=1, lines=32), dict(page=2, lines=35, after_data=[CRP]), dict(page=3, lines=38, after_data=[RR])],
        EXIT_OK, "3 of 3 pages confirmed"),
}


def kept_pages(case):
    """The line counts of the pages in the received file, in order."""
    if not os.path.exists(case.path("received.tif")):
        return []
    efix_to_pbm(case.path("received.tif"), case.path("received.%03d.pbm"))
    heights = []
    while os.path.exists(case.path("received.%03d.pbm" % (len(heights) + 1))):
        heights.append(len(read_pbm(case.path("received.%03d.pbm" % (len(heights) + 1)))[1]))
    return heights


def run_receive_case(case, name):
    plan, code, text = RECEIVE_CASES[name]
    caller = ScriptedCaller(plan)
    run = receive(case, caller)
    kept = kept_pages(case)
    told = caller.log["told"]
    check(run.returncode != 0 or kept == told, "exit 0, the caller was told of pages %s, the file holds %s"
          % (told, kept))
    check(set(kept) <= set(told), "pages kept that the caller was not told of: %s, told %s" % (kept, told))
    check(run.returncode == code and text in run.stdout, "exit %d, not %d with \"%s\": %s"
          % (run.returncode, code, text, run.stdout))


# A DCS heard damaged while answering, or one lost after FTT, is waited for again: DIS goes once;
# a caller stepping down slowly through its trainings is waited for; one that never trains well
# is not, for ever. (the caller's options, exit, summary has)
DCS_CASES = {
    "receive_damaged_dcs": (dict(damaged_dcs=True), EXIT_OK, "1 of 1 pages confirmed"),
    "receive_lost_dcs_after_ftt": (dict(bad_trainings=1, lost_dcs_after_ftt=True), EXIT_OK, "1 of 1 pages confirmed"),
    "receive_slow_trainings": (dict(bad_trainings=9, lost_dcs_after_ftt=True), EXIT_OK, "1 of 1 pages confirmed"),
    "receive_trainings_bounded": (dict(bad_trainings=50), EXIT_FAILED, "no good training in 12 tries"),
}


def run_dcs_again(case, name):
    options, code, text = DCS_CASES[name]
    caller = ScriptedEcmCaller(lines=40, lost=[], steps=[], **options)
    run = receive(case, caller)
    check(run.returncode == code and text in run.stdout, "exit %d, not %d with \"%s\": %s"
          % (run.returncode, code, text, run.stdout))
    check(frames_sent(caller).count("DIS") == 1, "DIS sent again over the caller's repeat: %s" % frames_sent(caller))


PHASE_OF = {"DIS": "B", "CSI": "B", "TSI": "B", "DCS": "B", "CFR": "B", "PPS": "D", "PPR": "D", "MCF": "D",
            "DCN": "E"}


def run_phases(case, name):
    """Every frame in the progress output and in show-capture with the phase it came in: two
    ECM pages, the first block sent again as a PPR asks."""
    answerer = ScriptedEcmAnswerer(["PPR"], asked=[1])
    run = send(case, answerer, ("--ecm", "64"), 2)
    check(run.returncode == 0, "exit %d: %s" % (run.returncode, run.stdout))
    told = re.findall(r"phase ([BCDE])(?:, ECM page (\d+), block (\d+))?, (?:sent|received) (\w+)", run.stderr)
    check(told and all(PHASE_OF.get(frame, phase) == phase for phase, _, _, frame in told),
          "frames told in another phase: %s" % told)
    pps = [page for phase, page, block, frame in told if frame == "PPS"]
    check(pps == ["1", "1", "2"], "PPS told for ECM pages %s" % pps)
    shown = case.faxbulk(["show-capture", case.windows_path("session.cap")])
    blocks = re.findall(r"ECM block:.*\(phase (C, ECM page \d+, block \d+)\)", shown.stdout)
    check(blocks == ["C, ECM page 1, block 0"] * 2 + ["C, ECM page 2, block 0"], "show-capture's blocks: %s" % blocks)
    frames = re.findall(r"  [TR]  (\w+)\b.*\(phase ([BCDE])", shown.stdout)
    check(frames and all(PHASE_OF.get(frame, phase) == phase for frame, phase in frames),
          "show-capture's frames in another phase: %s" % frames)


CASES = dict([(n, run_send_case) for n in SEND_CASES] + [(n, run_receive_case) for n in RECEIVE_CASES] +
             [(n, run_dcs_again) for n in DCS_CASES] + [("send_ecm_phases", run_phases)])


def main():
    return session_script_main("fax_repeats_test.py", CASES, ["efix"], lambda case, name: CASES[name](case, name))


if __name__ == "__main__":
    sys.exit(main())
