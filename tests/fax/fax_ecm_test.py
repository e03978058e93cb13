#!/usr/bin/env python3
"""faxbulk sending in error correction mode to a scripted answerer (scriptedanswerer.py, a Class 1
modem behind tcp: whose far end takes ECM pages) that asks again for frames as a bad line would
make a real receiver ask: the frames a PPR names and only those go again; four PPRs at a rate
bring CTC and the next slower rate, three steps down and four more PPRs bring EOR and the end.
The blocks are deframed by the answerer on their own, not by faxbulk's code.

    fax_ecm_test.py CASE BUILD_DIR COM_NUMBER
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fax_session_test import check, make_page, session_script_main, write_pbm  # noqa: E402
from scriptedanswerer import ScriptedAnswerer  # noqa: E402


def send(case, answerer, frames_option="64"):
    write_pbm(case.path("page.pbm"), make_page(2600, 100))
    run = case.faxbulk(["fax", "send", "tcp:127.0.0.1:%d" % answerer.port, "5551212", case.path("page.pbm"),
                        "--ecm", frames_option, "--timeout", "120"], timeout=150)
    answerer.finish()
    check(answerer.error is None, "the scripted answerer failed: %s" % answerer.error)
    return run


def frames_named(answerer, name):
    return [fif for kind, fif in answerer.log["frames"] if kind == name]


def case_resend_named_frames(case, name):
    answerer = ScriptedAnswerer(["PPR"], asked=[1, 3])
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
    answerer = ScriptedAnswerer(["PPR"] * 100)
    run = send(case, answerer)
    check(run.returncode == 12 and "EOR" in run.stdout, "exit %d: %s" % (run.returncode, run.stdout))
    modulations = [block[0] for block in answerer.log["blocks"]]
    # 14400, then CTC to 12000 (V.17, long training first), 9600 and 7200 (V.29): four sends each.
    expected = ["146"] * 4 + ["121"] + ["122"] * 3 + ["96"] * 4 + ["72"] * 4
    check(modulations == expected, "blocks sent at %s, not %s" % (modulations, expected))
    ctc = frames_named(answerer, "CTC")
    check([fif[1] >> 2 & 0xF for fif in ctc] == [0xA, 0x1, 0x3], "CTC rates %s" % [fif.hex() for fif in ctc])
    sent = [kind for kind, _ in answerer.log["frames"]]
    check(sent[-2:] == ["EOR", "DCN"] and frames_named(answerer, "EOR")[0] == bytes([0x2F]),
          "the session did not end with EOR-EOP and DCN: %s" % sent[-4:])


CASES = {
    "resend_named_frames": case_resend_named_frames,
    "give_up_after_slower_rates": case_give_up_after_slower_rates,
}


def main():
    return session_script_main("fax_ecm_test.py", CASES, [], lambda case, name: CASES[name](case, name))


if __name__ == "__main__":
    sys.exit(main())
