#!/usr/bin/env python3
"""Fax sessions side by side, logging on: one process (fax_channels.exe, linking the same fax
client as faxbulk) with a thread and a channel for each of 8 lines, each sending 2 pages to its
own efax; then 4 faxbulk processes side by side logging into one shared file (faxbulk copied
under a name of its own, so that no other test's faxbulk logs there). Every page efax
receives must be the page sent, and the logs must hold every channel's calls.

    fax_channels_test.py BUILD_DIR FIRST_COM_NUMBER
"""
import contextlib
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import faxline  # noqa: E402
from fax_session_test import Case, Failure, check, efix_to_pbm, make_page, same_bitmap, wait_exit, write_pbm  # noqa: E402

THREADS = 8
PROCESSES = 4
SESSION_S = 240  # 8 sessions of 2 pages side by side end well within this, or the test fails
# faxbulk under a name of its own, in a folder of its own beside the two DLLs: logging is set per
# program name, and other tests run faxbulk.exe meanwhile, whose lines must not reach the shared file.
SIDE_BY_SIDE_FAXBULK = "faxbulk_side_by_side.exe"
FAXBULK_FILES = {"faxbulk.exe": SIDE_BY_SIDE_FAXBULK, "trelwinfax32.dll": "trelwinfax32.dll",
                 "trelwin32.dll": "trelwin32.dll"}
LOG_OPTIONS = ["--options", "date,time,tid,indent,duration", "--categories", "entry,exit,ip,error,header"]


def receivers(cases, lines):
    return [case.efax_answering(line) for case, line in zip(cases, lines)]


def check_received(cases, efaxes, pages, what):
    for i, (case, efax) in enumerate(zip(cases, efaxes)):
        status = wait_exit(efax, SESSION_S, "efax on line %d" % (i + 1))
        check(status == 0, "%s: efax on line %d ended with %d:\n%s" % (what, i + 1, status, case.efax_log()))
        for number, page in enumerate(pages, 1):
            efix_to_pbm(case.path("rx.%03d" % number), case.path("received%d.%%d.pbm" % number), "fax")
            same_bitmap(page, case.path("received%d.1.pbm" % number), "%s, line %d, page %d" % (what, i + 1, number))


def log_text(case, log_name):
    return subprocess.run(case.faxbulk_args(["show-log", log_name]), capture_output=True, text=True,
                          env=dict(os.environ, TRELWIN_BUILD_DIR=case.build)).stdout


def check_log(case, log_name, channels, processes, what):
    text = log_text(case, log_name)
    return check_log_text(text, channels, processes, what)


def check_log_text(text, channels, processes, what):
    closing = set(re.findall(r"\{tid: (0x[0-9A-F]+)\} \(<-\) +KavrelFax::CloseBulk", text))
    check(len(closing) == channels, "%s: the log shows %d threads closing a channel, not %d"
          % (what, len(closing), channels))
    pids = set(re.findall(r"Process ID: \[(\d+)\]", text))
    check(len(pids) == processes, "%s: the log holds %d processes, not %d" % (what, len(pids), processes))
    entries = len(re.findall(r"\(->\) +KavrelFax::", text))
    exits = len(re.findall(r"\(<-\) +KavrelFax::", text))
    check(entries > 0 and entries == exits, "%s: %d calls entered, %d left" % (what, entries, exits))


@contextlib.contextmanager
def logging_on(case, program, log_name):
    case.faxbulk(["log", "on", program, "--file", log_name] + LOG_OPTIONS)
    drive_c = os.path.join(case.build, "wineprefix", "drive_c")
    path = os.path.join(drive_c, log_name[3:])
    if os.path.exists(path):
        os.remove(path)
    try:
        yield
    finally:
        case.faxbulk(["log", "off", program])


def one_process(cases, lines, pages, files):
    with logging_on(cases[0], "fax_channels.exe", "C:\\fax-channels.log"):
        efaxes = receivers(cases, lines)
        args = ["5551212"] + [case.port for case in cases]
        for name in files:
            args += ["--page", cases[0].windows_path(name)]
        run = cases[0].faxbulk(args + ["--call-times"], exe="fax_channels.exe", timeout=SESSION_S)
        check(run.returncode == 0, "fax_channels: not every session confirmed")
        check_received(cases, efaxes, pages, "%d threads" % THREADS)
    text = log_text(cases[0], "C:\\fax-channels.log")
    check_log_text(text, THREADS, 1, "%d threads" % THREADS)
    # The program's own stopwatch (--call-times) counts every call the log shows.
    for function in ["WriteBulk", "ReadBulk", "BytesAvailable"]:
        timed = re.search(r"^calls: %s (\d+), median \d+ us, p99 \d+ us$" % function, run.stdout, re.M)
        check(timed is not None, "fax_channels --call-times: no line for %s" % function)
        logged = len(re.findall(r"\(<-\) +KavrelFax::%s\b" % function, text))
        check(int(timed.group(1)) == logged, "%s: %s timed calls, %d in the log" % (function, timed.group(1), logged))


def faxbulk_copy(case):
    folder = case.path("faxbulk")
    os.makedirs(folder, exist_ok=True)
    for source, target in FAXBULK_FILES.items():
        shutil.copyfile(os.path.join(case.reference, source), os.path.join(folder, target))
    return os.path.join(folder, SIDE_BY_SIDE_FAXBULK)


def side_by_side_processes(cases, lines, pages, files):
    cases, lines = cases[:PROCESSES], lines[:PROCESSES]
    time.sleep(faxline.CALL_TEARDOWN_S)
    faxbulk = faxbulk_copy(cases[0])
    with logging_on(cases[0], SIDE_BY_SIDE_FAXBULK, "C:\\fax-shared.log"):
        efaxes = receivers(cases, lines)
        env = dict(os.environ, TRELWIN_BUILD_DIR=cases[0].build)
        senders = [subprocess.Popen(case.faxbulk_args(["fax", "send", case.port, "5551212"] +
                                                      [cases[0].windows_path(name) for name in files] + ["--no-header"],
                                                      exe=faxbulk),
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
                   for case in cases]
        for i, sender in enumerate(senders):
            status = wait_exit(sender, SESSION_S, "faxbulk on line %d" % (i + 1))
            sys.stdout.write(sender.stdout.read())
            check(status == 0, "faxbulk on line %d exited with %d" % (i + 1, status))
        check_received(cases, efaxes, pages, "%d processes" % PROCESSES)
    check_log(cases[0], "C:\\fax-shared.log", PROCESSES, PROCESSES, "%d processes" % PROCESSES)


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    build, first_com = os.path.abspath(sys.argv[1]), int(sys.argv[2])
    cases = [Case("channels_%d" % (i + 1), build, first_com + i) for i in range(THREADS)]
    pages = [make_page(seed, 300) for seed in (11, 12)]
    files = ["page1.pbm", "page2.pbm"]
    for rows, name in zip(pages, files):
        write_pbm(cases[0].path(name), rows)
    try:
        with contextlib.ExitStack() as stack:
            lines = [stack.enter_context(faxline.FaxLine(build, case.name, case.com)) for case in cases]
            one_process(cases, lines, pages, files)
            side_by_side_processes(cases, lines, pages, files)
    except (Failure, subprocess.TimeoutExpired, OSError, RuntimeError) as e:
        sys.stdout.write("FAILED: %s\n" % e)
        return 1
    sys.stdout.write("passed: every page of %d threads and %d processes arrived unchanged\n" % (THREADS, PROCESSES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
