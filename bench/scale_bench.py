#!/usr/bin/env python3
"""The scale section of ./run bench: many fax sessions at once, each on a fresh iaxmodem pair of
its own with efax answering, one fine 400-row page at 14,400 bit/s each, every received page
decoded with efix and compared with the page sent.

Runs: 1, 16 and 64 sessions as threads of one process (fax_channels.exe, a thread and a channel
per port) and as processes (faxbulk fax send, one process per line), each with logging on (entry
and exit lines with duration, every session into one shared file) and off; then 128 threads
with logging off. Per run, against a limit measured in the same run:
  - mean seconds per session against one session alone (the median of the runs of one session);
    target at most 1.05 from 16 sessions up;
  - WriteBulk's 99th percentile against 10 ms; target at most 1.00 at every N;
  - pages intact against pages sent; target 1.00.
Call durations come from the log's Dur: values when logging is on, from fax_channels' own
stopwatch (--call-times) for threads without logging; processes without logging have none.
Below the table: the medians and 99th percentiles of WriteBulk, ReadBulk and BytesAvailable
against N, and the machine's load at each run (it is shared: read the figures with it).

    scale_bench.py BUILD_DIR [--counts 1,16,64] [--runs KIND:N:on|off,...] [--log-options LIST]
(--runs: only those runs, e.g. threads:64:on,processes:16:off; --counts: those N in every kind;
 processes:N:each, not run by default, gives every process a log file of its own, for comparison;
 --log-options: the logging runs' options instead of date,time,tid,indent,duration; with counter,
 the pauses in which no session made a line, and WriteBulk's median against how many lines the
 log took in the same quarter second, are shown from the counter column.)
"""
import collections
import contextlib
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fax"))
import faxline  # noqa: E402
from fax_bench import print_header, row  # noqa: E402
from fax_session_test import Case, Failure, check, efix_to_pbm, make_page, same_bitmap, write_pbm  # noqa: E402

FIRST_COM = 400  # COM400-540: clear of the tests (below 300) and of the other benches
LAST_COM = 540
COUNTS = [1, 16, 64]
THREADS_LOGGING_OFF = 128
SESSION_TARGET = 1.05
WRITE_P99_LIMIT_MS = 10.0
RUN_S = 420          # every session of a run ends well within this, or the run fails
EFAX_READY_S = 60    # all receivers of a run wait for the ring within this
TIMED_CALLS = ["WriteBulk", "ReadBulk", "BytesAvailable"]
LOG_OPTIONS = "date,time,tid,indent,duration"
LOG_CATEGORIES = "entry,exit,ip,error,header"
PAUSE_MS = 10  # no line made by any session for this long: everything stood still
RATE_WINDOW_US = 250000  # windows for WriteBulk's duration against the log's line rate
RATE_STEP = 400          # lines per second, the classes of that rate
# Copies under names of their own, beside copies of the two DLLs: logging is set per program,
# so no other program of the build logs into the shared file.
PROGRAMS = {"threads": ("fax_channels.exe", "fax_channels_scale.exe"),
            "processes": ("faxbulk.exe", "faxbulk_scale.exe")}
LOGGING_LABELS = {"on": "log on", "off": "log off", "each": "a log each"}
LIBRARIES = ["trelwinfax32.dll", "trelwin32.dll"]
SUMMARY = re.compile(r"fax send: (\d+) of (\d+) pages confirmed.*, ([0-9.]+) s, remote")
EXIT_LINE = re.compile(r"\(<-\) +KavrelFax::(\w+).*?\(Dur: (\d+) us\)")
LINE_SECOND = re.compile(r"^\d{4}/\d\d/\d\d (\d\d:\d\d:\d\d) ", re.M)  # the log's date and time
LINE_COUNTER = re.compile(r"^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d (\d{10}) (.*)$", re.M)  # with the counter option
CLIENT_TIMES = re.compile(r"^calls: (\w+) (\d+), median (\d+) us, p99 (\d+) us$", re.M)


class Run:
    def __init__(self, kind, count, logging):
        self.kind, self.count, self.logging = kind, count, logging   # logging: on, off or each
        self.seconds = []          # per session that reported
        self.confirmed = self.intact = 0
        self.calls = {}            # call -> (count, median us, p99 us)
        self.calls_from = ""
        self.problems = []
        self.load = ""
        self.server_share = None   # of one core, while the sessions ran
        self.log_lines = self.peak_lines = 0   # lines in the shared log; most in one second
        self.pauses = []           # ms, longest first, of the gaps of PAUSE_MS or more between lines made
        self.by_rate = {}          # lines per second (class) -> WriteBulk durations, us, in such windows
        self.sender_share = None   # the sending processes together, of one core

    @property
    def label(self):
        unit = "thread" if self.kind == "threads" else "process"
        return "%d %s%s, %s" % (self.count, unit, "" if self.count == 1 else
                                ("s" if unit == "thread" else "es"), LOGGING_LABELS[self.logging])


class Bench:
    def __init__(self, build):
        self.build = build
        self.folder = os.path.join(build, "scale")
        self.bin = os.path.join(self.folder, "bin")
        self.reference = os.path.join(build, "bin", "reference")
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.bin)
        for source, copy in PROGRAMS.values():
            shutil.copyfile(os.path.join(self.reference, source), os.path.join(self.bin, copy))
        for library in LIBRARIES:
            shutil.copyfile(os.path.join(self.reference, library), os.path.join(self.bin, library))
        self.page = make_page(21, 400)
        self.page_file = os.path.join(self.folder, "page.pbm")
        write_pbm(self.page_file, self.page)
        self.log_file = os.path.join(self.folder, "shared.log")
        self.env = dict(os.environ, TRELWIN_BUILD_DIR=build)
        self.log_options = LOG_OPTIONS

    def windows(self, path):
        return "Z:" + path.replace("/", "\\")

    def wine(self, program, args):
        return [os.path.join(HERE, "..", "tests", "support", "wine-run"), program] + args

    def faxbulk(self, args):
        run = subprocess.run(self.wine(os.path.join(self.reference, "faxbulk.exe"), args), capture_output=True,
                             text=True, env=self.env, timeout=60)
        check(run.returncode == 0, "faxbulk %s: exit %d\n%s%s" % (" ".join(args), run.returncode, run.stdout, run.stderr))

    def programs(self, kind, logging, count):
        """The program of each session: one copy for all, or with a log each a copy per process."""
        if logging != "each":
            return [os.path.join(self.bin, PROGRAMS[kind][1])] * count
        programs = [os.path.join(self.bin, "faxbulk_scale_%d.exe" % (i + 1)) for i in range(count)]
        for program in programs:
            if not os.path.exists(program):
                shutil.copyfile(os.path.join(self.reference, PROGRAMS[kind][0]), program)
        return programs

    def log_files(self, logging, count):
        if logging == "each":
            return [os.path.join(self.folder, "own_%d.log" % (i + 1)) for i in range(count)]
        return [self.log_file] if logging == "on" else []

    @contextlib.contextmanager
    def logging(self, programs, files):
        names = list(dict.fromkeys(os.path.basename(program) for program in programs))
        for name in names:
            self.faxbulk(["log", "off", name])
        if not files:
            yield
            return
        try:
            for name, file in zip(names, files):
                if os.path.exists(file):
                    os.remove(file)
                self.faxbulk(["log", "on", name, "--file", self.windows(file), "--options", self.log_options,
                              "--categories", LOG_CATEGORIES])
            yield
        finally:
            for name in names:
                self.faxbulk(["log", "off", name])

    # ---- one run ---------------------------------------------------------------------------

    def run(self, kind, count, logging):
        result = Run(kind, count, logging)
        result.load = "load %.1f %.1f %.1f" % os.getloadavg()
        sys.stderr.write("scale: %s (%s)\n" % (result.label, result.load))
        cases = [Case("scale_%d" % (i + 1), self.build, FIRST_COM + i) for i in range(count)]
        programs, files = self.programs(kind, logging, count), self.log_files(logging, count)
        try:
            with faxline.FaxLines(self.build, [(case.name, case.com) for case in cases]) as lines, \
                    self.logging(programs, files):
                efaxes = []
                try:
                    efaxes = [case.efax_receiver(line) for case, line in zip(cases, lines)]
                    wait_answering(cases, efaxes)
                    with CpuShares(self.build, result):
                        if kind == "threads":
                            self.threads(cases, programs[0], result)
                        else:
                            self.processes(cases, programs, result)
                    self.check_pages(cases, efaxes, result)
                finally:
                    for efax in efaxes:
                        faxline.stop_pid(efax.pid)
            if files:
                self.read_log(result, files)
        except (Failure, subprocess.TimeoutExpired, OSError, RuntimeError) as e:
            result.problems.append(str(e).splitlines()[0] if str(e) else type(e).__name__)
        for problem in result.problems:
            sys.stderr.write("scale: %s: %s\n" % (result.label, problem))
        return result

    def threads(self, cases, program, result):
        args = ["5551212"] + [case.port for case in cases] + ["--page", self.windows(self.page_file), "--call-times"]
        run = subprocess.run(self.wine(program, args), capture_output=True, text=True, timeout=RUN_S, env=self.env)
        for case in cases:
            m = re.search(r"^%s: %s" % (re.escape(case.port), SUMMARY.pattern), run.stdout, re.M)
            self.count_summary(result, case, m)
        if result.logging == "off":
            result.calls = {m.group(1): (int(m.group(2)), int(m.group(3)), int(m.group(4)))
                            for m in CLIENT_TIMES.finditer(run.stdout)}
            result.calls_from = "client"
        if run.returncode != 0:
            result.problems.append("fax_channels exited %d" % run.returncode)

    def processes(self, cases, programs, result):
        senders = []
        try:
            for case, program in zip(cases, programs):
                args = ["fax", "send", case.port, "5551212", self.windows(self.page_file), "--fine", "--no-header"]
                senders.append(subprocess.Popen(self.wine(program, args), stdout=subprocess.PIPE,
                                                stderr=subprocess.DEVNULL, text=True, env=self.env))
            deadline = time.monotonic() + RUN_S
            for case, sender in zip(cases, senders):
                try:
                    out, _ = sender.communicate(timeout=max(1.0, deadline - time.monotonic()))
                except subprocess.TimeoutExpired:
                    result.problems.append("faxbulk on %s did not end within %d s" % (case.port, RUN_S))
                    continue
                self.count_summary(result, case, SUMMARY.search(out))
                if sender.returncode != 0:
                    result.problems.append("faxbulk on %s exited %d" % (case.port, sender.returncode))
        finally:
            for sender in senders:
                faxline.stop_pid(sender.pid)

    @staticmethod
    def count_summary(result, case, summary):
        if summary is None:
            result.problems.append("%s: no summary" % case.port)
            return
        result.seconds.append(float(summary.group(3)))
        result.confirmed += summary.group(1) == summary.group(2) == "1"

    def check_pages(self, cases, efaxes, result):
        deadline = time.monotonic() + RUN_S
        for case, efax in zip(cases, efaxes):
            try:
                status = efax.wait(timeout=max(1.0, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                result.problems.append("efax on %s did not end" % case.port)
                continue
            try:
                check(status == 0, "efax on %s ended with %d" % (case.port, status))
                check(not os.path.exists(case.path("rx.002")), "efax on %s received the page more than once (it asked for it again)" % case.port)
                efix_to_pbm(case.path("rx.001"), case.path("received.%d.pbm"), "fax")
                same_bitmap(self.page, case.path("received.1.pbm"), "the page on %s" % case.port)
                result.intact += 1
            except Failure as e:
                result.problems.append(str(e).splitlines()[0])

    def read_log(self, result, files):
        texts = []
        for name in files:
            with open(name, "rb") as f:
                texts.append(f.read().decode("utf-16-le", errors="replace"))
        text = "\n".join(texts)
        durations = {call: [] for call in TIMED_CALLS}
        exits = {}
        for m in EXIT_LINE.finditer(text):
            exits[m.group(1)] = exits.get(m.group(1), 0) + 1
            if m.group(1) in durations:
                durations[m.group(1)].append(int(m.group(2)))
        made = [(int(m.group(1)), m.group(2)) for m in LINE_COUNTER.finditer(text)]
        counters = sorted(counter for counter, _ in made)
        gaps = [(b - a) / 1000.0 for a, b in zip(counters, counters[1:])]
        result.pauses = sorted((gap for gap in gaps if gap >= PAUSE_MS), reverse=True)
        result.by_rate = writes_by_line_rate(made)
        seconds = collections.Counter(LINE_SECOND.findall(text))
        result.log_lines, result.peak_lines = sum(seconds.values()), max(seconds.values(), default=0)
        entries = len(re.findall(r"\(->\) +KavrelFax::", text))
        if entries != sum(exits.values()) or exits.get("CloseBulk", 0) != result.count:
            result.problems.append("the log holds %d entries, %d exits with Dur, %d CloseBulk exits for %d sessions"
                                   % (entries, sum(exits.values()), exits.get("CloseBulk", 0), result.count))
        result.calls = {call: (len(v), percentile(v, 0.50), percentile(v, 0.99)) for call, v in durations.items() if v}
        result.calls_from = "log"


def writes_by_line_rate(made):
    """WriteBulk's durations grouped by the log's line rate in the window its exit line was made."""
    lines = collections.Counter(counter // RATE_WINDOW_US for counter, _ in made)
    by_rate = collections.defaultdict(list)
    for counter, rest in made:
        write = EXIT_LINE.search(rest)
        if write and write.group(1) == "WriteBulk":
            rate = lines[counter // RATE_WINDOW_US] * 1000000 // RATE_WINDOW_US
            by_rate[rate // RATE_STEP * RATE_STEP].append(int(write.group(2)))
    return by_rate


class CpuShares:
    """The shares of a core that the build's wineserver and the sending processes used while
    the block ran: every Windows process of the run talks to that one server, so it is the first
    suspect under load; a sender near one core is bound by what serialises its threads. The
    senders are the children reaped within the block (fax_channels, or every faxbulk)."""

    def __init__(self, build, result):
        self.prefix = os.path.realpath(os.path.join(build, "wineprefix"))
        self.result = result
        self.pid = None

    def find(self):
        for pid in [p for p in os.listdir("/proc") if p.isdigit()]:
            try:
                with open("/proc/%s/comm" % pid) as f:
                    if not f.read().startswith("wineserver"):
                        continue
                with open("/proc/%s/environ" % pid, "rb") as f:
                    if ("WINEPREFIX=" + self.prefix).encode() in f.read().split(b"\0"):
                        return int(pid)
            except OSError:
                continue
        return None

    def ticks(self):
        try:
            with open("/proc/%d/stat" % self.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return int(fields[11]) + int(fields[12])  # utime, stime
        except (OSError, TypeError):
            return None

    def __enter__(self):
        self.pid = self.find()
        self.start, self.wall = self.ticks(), time.monotonic()
        self.children = children_seconds()
        return self

    def __exit__(self, *exc):
        end, wall = self.ticks(), time.monotonic() - self.wall
        if self.start is not None and end is not None:
            self.result.server_share = (end - self.start) / os.sysconf("SC_CLK_TCK") / wall
        self.result.sender_share = (children_seconds() - self.children) / wall


def children_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def percentile(values, fraction):
    """Nearest rank: the smallest value with at least `fraction` of them at or below it."""
    ordered = sorted(values)
    rank = max(1, int(fraction * len(ordered) + 0.999999))
    return ordered[rank - 1]


def wait_answering(cases, efaxes):
    deadline = time.monotonic() + EFAX_READY_S
    for case, efax in zip(cases, efaxes):
        while "waiting for activity" not in case.efax_log() and efax.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        check("waiting for activity" in case.efax_log(), "efax on %s never waited for a call" % case.port)


# ---- the table -------------------------------------------------------------------------------

def print_table(runs, alone):
    print_header()
    met = True
    for r in runs:
        name = "scale: %s" % r.label
        if r.seconds:
            mean = statistics.mean(r.seconds)
            met &= row(name + ", s", mean, alone, mean / alone, SESSION_TARGET if r.count > 1 else None)
        else:
            met &= row(name + ", s (no session)", 0, alone, float("inf"), SESSION_TARGET)
        met &= row(name + ", intact", r.intact, r.count, r.intact / r.count, 1.0, unit="pages", at_least=True)
        if "WriteBulk" in r.calls:
            p99 = r.calls["WriteBulk"][2] / 1000.0
            met &= row(name + ", WB p99", p99, WRITE_P99_LIMIT_MS, p99 / WRITE_P99_LIMIT_MS, 1.0, unit="ms")
    print("scale: WB = WriteBulk; one session alone: %.2f s (median of the single sessions)" % alone)
    print("scale: call durations in us, median / 99th percentile (calls); the shares of a core that the"
          " build's wineserver and the senders used while the sessions ran; the load at each run's start:")
    print("%-28s %-7s %-24s %-24s %-24s %-10s %-8s %s" % ("run", "from", "WriteBulk", "ReadBulk", "BytesAvailable",
                                                           "wineserver", "senders", "load"))
    for r in runs:
        cells = ["%d / %d (%d)" % (r.calls[c][1], r.calls[c][2], r.calls[c][0]) if c in r.calls else "-"
                 for c in TIMED_CALLS]
        shares = ["-" if share is None else "%.0f %%" % (100 * share) for share in (r.server_share, r.sender_share)]
        print("%-28s %-7s %-24s %-24s %-24s %-10s %-8s %s" % (r.label, r.calls_from or "-", cells[0], cells[1],
                                                              cells[2], shares[0], shares[1], r.load))
    for r in runs:
        if r.log_lines:
            print("scale: %s: the log%s %d lines, at most %d in one second" % (
                r.label, "s hold" if r.logging == "each" else " holds", r.log_lines, r.peak_lines))
        if r.pauses:
            print("scale: %s: %d pauses of %d ms or more in which no session made a line, %.0f ms in all;"
                  " the longest: %s ms" % (r.label, len(r.pauses), PAUSE_MS, sum(r.pauses),
                                           ", ".join("%.1f" % p for p in r.pauses[:8])))
        if r.by_rate:
            print("scale: %s: WriteBulk's median (us, calls) while the log took N lines/s: %s" % (r.label, "; ".join(
                "%d-%d: %d (%d)" % (rate, rate + RATE_STEP - 1, percentile(v, 0.5), len(v))
                for rate, v in sorted(r.by_rate.items()))))
    for r in runs:
        if r.problems:
            met = False
            print("scale: %s: %d problem(s), first: %s" % (r.label, len(r.problems), "; ".join(r.problems[:3])))
    return met


def plan(counts, only):
    if only:
        return [(kind, int(count), logging) for kind, count, logging in
                (run.split(":") for run in only.split(","))]
    runs = []
    for count in counts:
        for kind in ("threads", "processes"):
            for logging in ("on", "off"):
                runs.append((kind, count, logging))
    if THREADS_LOGGING_OFF not in counts:
        runs.append(("threads", THREADS_LOGGING_OFF, "off"))
    return runs


def main():
    args = sys.argv[1:]
    if not args or args[0].startswith("-") or len(args) % 2 == 0:
        sys.stderr.write(__doc__)
        return 2
    build = os.path.abspath(args[0])
    counts, only, log_options = COUNTS, "", LOG_OPTIONS
    for option, value in zip(args[1::2], args[2::2]):
        if option == "--counts":
            counts = [int(c) for c in value.split(",")]
        elif option == "--runs" and all(re.fullmatch(r"(threads|processes):\d+:(on|off)|processes:\d+:each", run)
                                        for run in value.split(",")):
            only = value
        elif option == "--log-options":
            log_options = value
        else:
            sys.stderr.write(__doc__)
            return 2
    runs = plan(counts, only)
    check(max(count for _, count, _ in runs) <= LAST_COM - FIRST_COM + 1, "more sessions than the bench's ports")
    print("scale: %s" % subprocess.run(["uptime"], capture_output=True, text=True, timeout=10).stdout.strip())
    bench = Bench(build)
    bench.log_options = log_options
    results = [bench.run(kind, count, logging) for kind, count, logging in runs]
    singles = [s for r in results if r.count == 1 for s in r.seconds] or [s for r in results for s in r.seconds]
    alone = statistics.median(singles) if singles else float("nan")
    met = print_table(results, alone)
    print("scale: %s" % subprocess.run(["uptime"], capture_output=True, text=True, timeout=10).stdout.strip())
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
