#!/usr/bin/env python3
"""The fax section of ./run bench: whole fax sessions over iaxmodem pairs on 127.0.0.1 (the fax
tests' lines) with efax answering, each figure against a limit measured in the same run.

(1) One page sent by faxbulk through the DLL against efax sending the same page over the same
    modem pair directly: seconds from the sender's start to its end, medians of alternating
    runs. Target: at most 1.10.
(2) 1, 4, 8 and 16 channels in one process (fax_channels.exe, a thread and a channel each):
    mean seconds per session against one channel alone. Target at 8 channels: at most 1.20.

    fax_bench.py BUILD_DIR [REPETITIONS]
"""
import contextlib
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fax"))
import faxline  # noqa: E402
from fax_session_test import Case, Failure, check, efix_to_pbm, make_page, same_bitmap, wait_exit, write_pbm  # noqa: E402

FIRST_COM = 300  # COM300-315: the tests take COM ports below 300, so ./run test can run beside
CHANNEL_COUNTS = [1, 4, 8, 16]
RATIO_TARGET = 1.10
CHANNELS_TARGET, CHANNELS_AT = 1.20, 8
SESSION_S = 300
LINE_RATE = 14400


def row(name, product, limit, ratio, target=None, unit="s/session", at_least=False):
    """Prints one row of the table; False when its target is missed."""
    met = target is None or (ratio >= target if at_least else ratio <= target)
    verdict = "" if target is None else ("met" if met else "MISSED")
    target_text = "" if target is None else "%s %.2f" % (">=" if at_least else "<=", target)
    print("%-44s %14.2f %14.2f %-9s %7.3f  %-8s %s" % (name, product, limit, unit, ratio, target_text, verdict))
    return met


def print_header():
    print("%-44s %14s %14s %-9s %7s  %-8s %s" % ("benchmark", "product", "limit", "unit", "ratio", "target", ""))


def received_intact(case, efax, page, what):
    status = wait_exit(efax, SESSION_S, "efax answering %s" % what)
    check(status == 0, "%s: efax ended with %d:\n%s" % (what, status, case.efax_log()))
    efix_to_pbm(case.path("rx.001"), case.path("received.%d.pbm"), "fax")
    same_bitmap(page, case.path("received.1.pbm"), what)


def timed_session(case, line, sender, page):
    """One session on the line with efax answering; the sender's seconds."""
    time.sleep(faxline.CALL_TEARDOWN_S)  # outside the time measured
    efax = case.efax_answering(line)
    start = time.monotonic()
    if sender == "efax":
        run = subprocess.run(["efax", "-d", line.local_tty, "-o1", "-h", "", "-t", "5551212",
                              case.path("page.tif")], capture_output=True, text=True, timeout=SESSION_S)
        case.efax_sessions = getattr(case, "efax_sessions", 0) + 1
        with open(case.path("efax-send.%d.log" % case.efax_sessions), "w") as log:
            log.write(run.stdout + run.stderr)
    else:
        run = subprocess.run(case.faxbulk_args(["fax", "send", case.port, "5551212", case.windows_path("page.pbm"),
                                                "--no-header"]),
                             capture_output=True, text=True, timeout=SESSION_S,
                             env=dict(os.environ, TRELWIN_BUILD_DIR=case.build))
        case.last_progress = run.stderr
    seconds = time.monotonic() - start
    check(run.returncode == 0, "%s sending: exit %d\n%s%s" % (sender, run.returncode, run.stdout, run.stderr))
    received_intact(case, efax, page, "the page %s sent" % sender)
    return seconds


def channels_session(cases, lines, count, page):
    """count sessions side by side in one process; their mean seconds per session."""
    time.sleep(faxline.CALL_TEARDOWN_S)  # outside the time measured
    efaxes = [case.efax_answering(line) for case, line in zip(cases[:count], lines[:count])]
    args = ["5551212"] + [case.port for case in cases[:count]] + ["--page", cases[0].windows_path("page.pbm")]
    run = subprocess.run(cases[0].faxbulk_args(args, exe="fax_channels.exe"), capture_output=True, text=True,
                         timeout=SESSION_S, env=dict(os.environ, TRELWIN_BUILD_DIR=cases[0].build))
    check(run.returncode == 0, "%d channels: not every session confirmed\n%s%s" % (count, run.stdout, run.stderr))
    for i, (case, efax) in enumerate(zip(cases[:count], efaxes)):
        received_intact(case, efax, page, "%d channels, line %d" % (count, i + 1))
    mean = re.search(r"mean session ([0-9.]+) s", run.stdout)
    check(mean is not None, "%d channels: no summary\n%s" % (count, run.stdout))
    return float(mean.group(1))


def main():
    if len(sys.argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    repetitions = int(sys.argv[2]) if len(sys.argv) == 3 else 3
    cases = [Case("bench_%d" % (i + 1), build, FIRST_COM + i) for i in range(CHANNEL_COUNTS[-1])]
    page = make_page(21, 400)
    for case in cases:
        write_pbm(case.path("page.pbm"), page)
    subprocess.run("efix -i pbm -o tiffg3 %s > %s" % (cases[0].path("page.pbm"), cases[0].path("page.tif")),
                   shell=True, check=True, stderr=subprocess.DEVNULL)
    all_met = True
    try:
        with contextlib.ExitStack() as stack:
            lines = [stack.enter_context(faxline.FaxLine(build, case.name, case.com)) for case in cases]
            sys.stderr.write("bench: %d fax lines up; each session takes some tens of seconds\n" % len(lines))
            ours, theirs = [], []
            for _ in range(repetitions):
                theirs.append(timed_session(cases[0], lines[0], "efax", page))
                ours.append(timed_session(cases[0], lines[0], "faxbulk", page))
            means = {count: channels_session(cases, lines, count, page) for count in CHANNEL_COUNTS}
    except (Failure, subprocess.TimeoutExpired, OSError, RuntimeError) as e:
        print("fax benchmark FAILED: %s" % e)
        return 1
    print_header()
    product, limit = statistics.median(ours), statistics.median(theirs)
    all_met &= row("fax: one page, faxbulk+DLL vs efax direct", product, limit, product / limit, RATIO_TARGET)
    for count in CHANNEL_COUNTS:
        all_met &= row("fax: %d channels in one process" % count, means[count], means[1], means[count] / means[1],
                       CHANNELS_TARGET if count == CHANNELS_AT else None)
    print("fax: sessions one by one (s): faxbulk %s; efax %s (its logs: %s)"
          % (", ".join("%.1f" % t for t in ours), ", ".join("%.1f" % t for t in theirs),
             cases[0].path("efax-send.N.log")))
    page_bytes = re.search(r"page 1/1: \d+ lines, (\d+) bytes", cases[0].last_progress)
    if page_bytes:
        line_s = int(page_bytes.group(1)) * 8 / LINE_RATE
        print("fax: the page is %s bytes of MH, %.1f s of line time at %d bit/s; the rest of a session is T.30's"
              " own time (V.21 frames at 300 bit/s, training, turnarounds)" % (page_bytes.group(1), line_s, LINE_RATE))
    return 0 if all_met else 1


if __name__ == "__main__":
    sys.exit(main())
