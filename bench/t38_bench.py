#!/usr/bin/env python3
"""The T.38 section of ./run bench: fax sessions over the t38:udp: device against t38peer
(spandsp's T.38 terminal) on 127.0.0.1, each figure against a limit measured in the same run.

(1) A 5-page text document (coding_bench.py's) sent by faxbulk in MH without ECM over T.38,
    against the same document over an iaxmodem pair to efax (MH, all efax has): seconds from
    faxbulk's start to its end. Target: at most 1.00 (T.38 carries no audio to train on).
(2) 64 T.38 sessions at once, one fine 400-row page each to a t38peer of its own: as threads
    of one process (fax_channels.exe, a channel per port) and as processes (faxbulk fax send,
    one process per session); mean seconds per session against one session alone of the same
    kind. Targets: at most 1.05, and every page intact.

    t38_bench.py BUILD_DIR [--sessions N]
"""
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fax"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "t38"))
import coding_bench  # noqa: E402
import faxline  # noqa: E402
import t38_session_test as t38  # noqa: E402
import t38line  # noqa: E402
from fax_bench import print_header, row  # noqa: E402
from fax_coding_test import tiff_pages  # noqa: E402
from fax_session_test import Case as EfaxCase, Failure, check, inked, make_page, read_pbm, write_pbm  # noqa: E402

FIRST_COM = 330  # COM330: clear of the tests (below 300) and of the other benches
DOCUMENT_TARGET = 1.00
SCALE_TARGET = 1.05
SESSIONS = 64
SESSION_S = 600


def document_over_iaxmodem(build):
    case = EfaxCase("t38_bench_iaxmodem", build, FIRST_COM)
    pages = coding_bench.make_document(case)
    time.sleep(faxline.CALL_TEARDOWN_S)
    with faxline.FaxLine(build, case.name, case.com) as line:
        efax = case.efax_answering(line)
        try:
            run, seconds = coding_bench.send(case, [])
        finally:
            faxline.stop_pid(efax.pid)
    check("fax: pages in MH" in run.stderr, "faxbulk did not send MH to efax")
    summary = [line for line in (run.stdout + run.stderr).splitlines() if line.startswith("fax send:")]
    check(bool(summary) and summary[-1].startswith("fax send: %d of %d pages confirmed" % (len(pages), len(pages))),
          "efax did not confirm every page: %s" % (summary or run.stderr[-500:]))
    for number, page in enumerate(pages, 1):
        decoded = subprocess.run(["efix", "-i", "fax", "-o", "pbm", case.path("rx.%03d" % number)], capture_output=True)
        check(decoded.returncode == 0, "efix could not read efax's page %d" % number)
        with open(case.path("efax-rx.%d.pbm" % number), "wb") as f:
            f.write(decoded.stdout)
        check(read_pbm(case.path("efax-rx.%d.pbm" % number)) == page, "efax's page %d differs" % number)
    return seconds


def document_over_t38(build):
    case = t38.Case("t38_bench_document", build)
    pages = coding_bench.make_document(case)
    with t38line.T38Peer(build, case.folder, receive=case.path("received.tif"), ecm=False) as peer:
        start = time.monotonic()
        run = case.faxbulk(["fax", "send", peer.port_name(), "5551212", case.windows_path("document.tif"),
                            "--coding", "mh", "--ecm", "off", "--no-header"], timeout=SESSION_S)
        seconds = time.monotonic() - start
        report = t38.peer_report(peer, "receiving the document")
    check(run.returncode == 0 and report["ok"] and report["pages"] == len(pages),
          "the document did not arrive (faxbulk exit %d): %s" % (run.returncode, report))
    check(tiff_pages(case, case.path("received.tif"), "received-pages") == pages, "t38peer's pages are not the pages sent")
    return seconds


class ScaleRun:
    """count sessions at once, each faxbulk (or channel) sending one page to its own t38peer."""

    def __init__(self, build, kind, count):
        self.build, self.kind, self.count = build, kind, count
        self.case = t38.Case("t38_bench_%s_%d" % (kind, count), build)
        self.rows = make_page(count, 400)
        write_pbm(self.case.path("page.pbm"), self.rows)

    def run(self):
        peers = [t38line.T38Peer(self.build, self.case.folder, receive=self.case.path("received-%d.tif" % i),
                                 ecm=False, timeout_s=SESSION_S) for i in range(self.count)]
        for i, peer in enumerate(peers):
            peer.stdout_path = self.case.path("t38peer-%d.out" % i)
            peer.stderr_path = self.case.path("t38peer-%d.err" % i)
        try:
            for peer in peers:
                peer.start()
            seconds = self.sessions(peers)
            reports = [peer.wait(60) for peer in peers]
        finally:
            for peer in peers:
                peer.stop()
        intact = sum(1 for i, report in enumerate(reports) if report and report["ok"] and self.intact(i))
        return statistics.mean(seconds), intact

    def intact(self, i):
        pbm = self.case.path("received-%d.pbm" % i)
        t38.tiff_to_pbm(self.case.path("received-%d.tif" % i), pbm)
        return inked(read_pbm(pbm)[1]) == inked(self.rows)

    def sessions(self, peers):
        env = dict(os.environ, TRELWIN_BUILD_DIR=self.build)
        if self.kind == "threads":
            program = os.path.join(self.case.reference, "fax_channels.exe")
            args = [os.path.join(t38.sessions.SOURCE, "tests", "support", "wine-run"), program, "5551212"]
            args += [peer.port_name() for peer in peers] + ["--page", self.case.windows_path("page.pbm")]
            run = subprocess.run(args, capture_output=True, text=True, timeout=SESSION_S, env=env)
            check(run.returncode == 0, "fax_channels exited %d: %s" % (run.returncode, run.stderr[-2000:]))
            durations = [float(s) for s in re.findall(r"fax send: 1 of 1 pages confirmed.*?([\d.]+) s, remote", run.stdout)]
            check(len(durations) == self.count, "fax_channels gave %d session times" % len(durations))
            return durations
        senders = []
        for peer in peers:
            args = self.case.faxbulk_args(["fax", "send", peer.port_name(), "5551212", self.case.path("page.pbm"),
                                           "--ecm", "off", "--no-header"])
            senders.append((time.monotonic(), subprocess.Popen(args, stdout=subprocess.DEVNULL,
                                                                stderr=subprocess.DEVNULL, env=env)))
        durations = []
        for start, sender in senders:
            check(sender.wait(timeout=SESSION_S) == 0, "a faxbulk of the run failed")
            durations.append(time.monotonic() - start)
        return durations


def main():
    args = sys.argv[1:]
    if not args:
        sys.stderr.write(__doc__)
        return 2
    build = os.path.abspath(args[0])
    count = int(args[args.index("--sessions") + 1]) if "--sessions" in args else SESSIONS
    try:
        sys.stderr.write("bench: the document over iaxmodem and over T.38\n")
        iaxmodem = document_over_iaxmodem(build)
        over_t38 = document_over_t38(build)
        results = []
        for kind in ("threads", "processes"):
            sys.stderr.write("bench: T.38 %s, 1 and %d sessions\n" % (kind, count))
            alone, _ = ScaleRun(build, kind, 1).run()
            mean, intact = ScaleRun(build, kind, count).run()
            results.append((kind, alone, mean, intact))
    except (Failure, subprocess.TimeoutExpired, OSError, RuntimeError) as e:
        print("T.38 benchmark FAILED: %s" % e)
        return 1
    print_header()
    met = row("t38: 5 pages MH over T.38 vs iaxmodem to efax", over_t38, iaxmodem, over_t38 / iaxmodem,
              DOCUMENT_TARGET, unit="s")
    for kind, alone, mean, intact in results:
        met &= row("t38: %d sessions as %s vs one alone" % (count, kind), mean, alone, mean / alone, SCALE_TARGET)
        met &= row("t38: %d sessions as %s, pages intact" % (count, kind), intact, count, intact / count, 1.00,
                   unit="pages", at_least=True)
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
