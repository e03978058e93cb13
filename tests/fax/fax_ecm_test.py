#!/usr/bin/env python3
"""faxbulk in error correction mode against scripted Class 1 modems behind tcp: (scriptedecm.py)
whose far end behaves as a bad line makes a real fax machine behave. Sending: the frames a PPR
names and only those go again; four PPRs at a rate bring CTC and the next slower rate, three
steps down and four more PPRs bring EOR, the page not confirmed; RNR is asked RR until it gives way, CRP
gets the PPS again; a receiver that finds each block's carrier late still gets its first frame;
training tried again on CRP or a damaged answer at the same rate, one rate lower after two silences;
a damaged DIS answered CRP, a damaged PPR and CRP answered with the PPS at once.
Receiving: a block with frames missing is answered with a PPR naming them, and is whole once
they come (also at a new rate after CTC); a block the caller gives up (EOR) is answered ERR and
its page not kept; a PPS heard damaged is answered CRP (three times at most) while the caller
repeats it; a CRP gets the last response again. The blocks are framed
and deframed by the scripts on their own, not by faxbulk's code.

    fax_ecm_test.py CASE BUILD_DIR COM_NUMBER
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fax_session_test import (check, dcs_rates, efix_to_pbm, make_page, read_pbm, session_script_main,  # noqa: E402
                              write_pbm)
from scriptedecm import ScriptedEcmAnswerer, ScriptedEcmCaller  # noqa: E402


def send(case, answerer, options=("--ecm", "64"), pages=1):
    files = [case.path("page%d.pbm" % n) for n in range(pages)]
    for n, path in enumerate(files):
        write_pbm(path, make_page(2600 + n, 100))
    run = case.faxbulk(["fax", "send", "tcp:127.0.0.1:%d" % answerer.port, "5551212"] + files + list(options) +
                       ["--timeout", "120", "--no-header", "--capture", case.path("session.cap")], timeout=150)
    answerer.finish()
    check(answerer.error is None, "the scripted answerer failed: %s" % answerer.error)
    return run


def frames_named(answerer, name):
    return [fif for kind, fif in answerer.log["frames"] if kind == name]


def case_resend_named_frames(case, name):
    answerer = ScriptedEcmAnswerer(["PPR"], asked=[1, 3])
    run = send(case, answerer)
    check(run.returncode == 0 and "1 of 1 pages confirmed" in run.stdout, "exit %d: %s" % (run.returncode, run.stdout))
    blocks = answerer.log["blocks"]
    check(len(blocks) == 2, "%d blocks sent, not the block and its repair" % len(blocks))
    (first_modulation, first, first_rcp), (_, again, again_rcp) = blocks
    check(len(first) > 4 and first == list(range(len(first))), "the block's frames: %s" % first)
    check(again == [1, 3], "sent again: frames %s, not the 1 and 3 the PPR named" % again)
    check(first_rcp == 3 and again_rcp == 3, "RCP frames: %d and %d, not three each" % (first_rcp, again_rcp))
    pps = frames_named(answerer, "PPS")
    check(len(pps) == 2 and pps[0] == pps[1] and pps[0][0] == 0x2F and pps[0][3] == len(first) - 1,
          "the PPS frames: %s" % [p.hex() for p in pps])


def case_give_up_after_slower_rates(case, name):
    answerer = ScriptedEcmAnswerer(["PPR"] * 100)
    run = send(case, answerer)
    check(run.returncode == 14 and "page 1 not confirmed (EOR)" in run.stdout, "exit %d: %s" % (run.returncode, run.stdout))
    modulations = [block[0] for block in answerer.log["blocks"]]
    # 14400, then CTC to 12000 (V.17, long training first), 9600 and 7200 (V.29): four sends each.
    expected = ["146"] * 4 + ["121"] + ["122"] * 3 + ["96"] * 4 + ["72"] * 4
    check(modulations == expected, "blocks sent at %s, not %s" % (modulations, expected))
    ctc = frames_named(answerer, "CTC")
    check([fif[1] >> 2 & 0xF for fif in ctc] == [0xA, 0x1, 0x3], "CTC rates %s" % [fif.hex() for fif in ctc])
    sent = [kind for kind, _ in answerer.log["frames"]]
    check(sent[-2:] == ["EOR", "DCN"] and frames_named(answerer, "EOR")[0] == bytes([0x2F]),
          "the session did not end with EOR-EOP and DCN: %s" % sent[-4:])


def case_late_carrier(case, name):
    """A receiving modem that finds the block's carrier 150 ms late (as one did on a lossy line)
    still gets the first frame: the flags ahead of it last longer than that."""
    answerer = ScriptedEcmAnswerer(["HEARD"] * 20, late_ms=150)
    run = send(case, answerer)
    check(run.returncode == 0 and "1 of 1 pages confirmed" in run.stdout, "exit %d: %s" % (run.returncode, run.stdout))
    blocks = answerer.log["blocks"]
    check(len(blocks) == 1 and blocks[0][1][:1] == [0], "blocks as the late receiver heard them: %s" % blocks)


def case_training_tries(case, name):
    """Training that brings CRP or a damaged answer goes again at the same rate; twice with
    nothing at one rate, then one rate lower, where CFR comes."""
    answerer = ScriptedEcmAnswerer([], training=["CRP", "SILENT", "DAMAGED", "SILENT", "CFR"])
    run = send(case, answerer)
    check(run.returncode == 0 and "1 of 1 pages confirmed" in run.stdout, "exit %d: %s" % (run.returncode, run.stdout))
    rates = dcs_rates(case.path("session.cap"))
    check(rates == [14400, 14400, 14400, 14400, 12000], "DCS rates %s" % rates)
    check([b[0] for b in answerer.log["blocks"]] == ["122"], "blocks sent at %s" % answerer.log["blocks"])


def case_damaged_answers(case, name):
    """A DIS heard damaged is answered CRP and comes again; CRP three times has the PPS go a
    fourth time; a PPR heard damaged has the whole block again at once (the receiver now waits
    for frames), then the PPS."""
    answerer = ScriptedEcmAnswerer(["CRP", "CRP", "CRP", "DAMAGED", "MCF"], damaged_dis=True)
    run = send(case, answerer)
    check(run.returncode == 0 and "1 of 1 pages confirmed" in run.stdout, "exit %d: %s" % (run.returncode, run.stdout))
    sent = [kind for kind, _ in answerer.log["frames"]]
    blocks = [frames for _, frames, _ in answerer.log["blocks"]]
    check(sent[:3] == ["CRP", "TSI", "DCS"] and sent.count("PPS") == 5, "not CRP to the DIS and five PPS: %s" % sent)
    check(len(blocks) == 2 and blocks[1] == blocks[0], "not the block and all of it again: %s" % blocks)
    check(answerer.log["cancels"] == 0, "faxbulk waited out a damaged answer (%d cancels)" % answerer.log["cancels"])


def case_receiver_not_ready(case, name):
    """RNR is asked RR until it gives way; CRP (a PPS heard damaged) gets the PPS again."""
    answerer = ScriptedEcmAnswerer(["CRP", "RNR", "RNR", "MCF"])
    run = send(case, answerer)
    check(run.returncode == 0 and "1 of 1 pages confirmed" in run.stdout, "exit %d: %s" % (run.returncode, run.stdout))
    sent = [kind for kind, _ in answerer.log["frames"]]
    check(sent.count("PPS") == 2 and sent.count("RR") == 2 and len(answerer.log["blocks"]) == 1,
          "not one block, a PPS again after CRP and an RR to each RNR: %s" % sent)


def receive(case, caller):
    run = case.faxbulk(["fax", "receive", "tcp:127.0.0.1:%d" % caller.port, case.windows_path("received.tif"),
                        "--timeout", "120"], timeout=150)
    caller.finish()
    check(caller.error is None, "the scripted caller failed: %s" % caller.error)
    return run


def sent_by_faxbulk(caller):
    return [kind for kind, _ in caller.log["frames"]]


def check_page_kept(case, run, lines):
    check(run.returncode == 0 and "1 of 1 pages confirmed" in run.stdout, "exit %d: %s" % (run.returncode, run.stdout))
    efix_to_pbm(case.path("received.tif"), case.path("received.%03d.pbm"))
    width, rows = read_pbm(case.path("received.001.pbm"))
    check(len(rows) == lines and not any(any(r) for r in rows), "the page: %d rows, not %d white ones" % (len(rows), lines))


def case_receive_repaired_block(case, name):
    """Also: a CRP to faxbulk's first DIS gets CSI and DIS again; the block's PPS heard damaged
    twice, each time after the caller's wait for an answer, is waited for until it comes whole."""
    caller = ScriptedEcmCaller(lines=40, lost=[1], steps=["again"], crp_to_first_dis=True, damaged_pps=2)
    run = receive(case, caller)
    check(sent_by_faxbulk(caller).count("DIS") == 2, "DIS not sent again after CRP: %s" % sent_by_faxbulk(caller))
    check(caller.asked == [[1]], "faxbulk's PPR asked for %s, not frame 1" % caller.asked)
    check([b[1] for b in caller.log["blocks"]] == [[0, 2], [1]], "blocks sent: %s" % caller.log["blocks"])
    check_page_kept(case, run, 40)
    check(sent_by_faxbulk(caller)[-2:] == ["PPR", "MCF"], "faxbulk's answers: %s" % sent_by_faxbulk(caller))


def case_receive_after_ctc(case, name):
    """Also: a CRP to faxbulk's CFR (heard damaged) gets CFR again."""
    caller = ScriptedEcmCaller(lines=40, lost=[0, 2], steps=["ctc"], crp_to_cfr=True)
    run = receive(case, caller)
    check(sent_by_faxbulk(caller).count("CFR") == 2, "CFR not sent again after CRP: %s" % sent_by_faxbulk(caller))
    check(caller.asked == [[0, 2]], "faxbulk's PPR asked for %s" % caller.asked)
    # After CTC the block comes at 12000 bit/s with V.17's long training.
    check([b[0] for b in caller.log["blocks"]] == ["146", "121"], "data asked for at %s" % caller.log["blocks"])
    check(sent_by_faxbulk(caller)[-3:] == ["PPR", "CTR", "MCF"], "faxbulk's answers: %s" % sent_by_faxbulk(caller))
    check_page_kept(case, run, 40)
    check("12000 bit/s" in run.stdout, "the summary does not name the rate after CTC")


def case_receive_damaged_pps(case, name):
    """A caller that repeats its PPS only when asked (CRP): heard damaged three times, it is
    asked three times, and the fourth, whole, has the page confirmed."""
    caller = ScriptedEcmCaller(lines=40, lost=[], steps=[], pps_on_crp=3)
    run = receive(case, caller)
    check(sent_by_faxbulk(caller)[-4:] == ["CRP", "CRP", "CRP", "MCF"], "faxbulk's answers: %s" % sent_by_faxbulk(caller))
    check_page_kept(case, run, 40)


def case_receive_given_up(case, name):
    caller = ScriptedEcmCaller(lines=40, lost=[1], steps=["eor"])
    run = receive(case, caller)
    check(run.returncode == 14 and "given up by the caller (EOR)" in run.stdout,
          "exit %d: %s" % (run.returncode, run.stdout))
    check(sent_by_faxbulk(caller)[-2:] == ["PPR", "ERR"], "faxbulk's answers: %s" % sent_by_faxbulk(caller))
    check(not os.path.exists(case.path("received.tif")), "a page given up was written")


CASES = {
    "resend_named_frames": case_resend_named_frames,
    "give_up_after_slower_rates": case_give_up_after_slower_rates,
    "receiver_not_ready": case_receiver_not_ready,
    "late_carrier": case_late_carrier,
    "training_tries": case_training_tries,
    "damaged_answers": case_damaged_answers,
    "receive_repaired_block": case_receive_repaired_block,
    "receive_after_ctc": case_receive_after_ctc,
    "receive_given_up": case_receive_given_up,
    "receive_damaged_pps": case_receive_damaged_pps,
}


def main():
    return session_script_main("fax_ecm_test.py", CASES, [], lambda case, name: CASES[name](case, name))


if __name__ == "__main__":
    sys.exit(main())
