"""The timeline page's row of ./run bench: a log of 200,000 lines made by the real DLL
(threads on the loop device), turned into a page by show-log --html, opened in headless
Chromium; the figure is the page's data-ready-ms (from navigation start to the first
drawing, parsing the data included), median of five loads, against 3,000 ms.
   timeline-bench.py <build folder>"""
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "viewers"))
from viewer_support import Build, body_attribute, chromium, console_messages, log_lines, windows_path  # noqa: E402

LINES = 200000
THREADS = 4
LINES_PER_ROUND = 8    # write, read, available, flush: an entry and an exit line each
LINES_PER_THREAD = 8   # open (with the flush inside it) and close, each an entry and an exit
TARGET_MS = 3000.0
LOADS = 5


def main():
    build = Build(sys.argv[1])
    scratch = build.scratch("bench-timeline")
    log = os.path.join(scratch, "bench.log")
    rounds = (LINES - 6 - THREADS * LINES_PER_THREAD) // (THREADS * LINES_PER_ROUND) + 1
    build.traced_session("viewer_bench_session", log, threads=THREADS, rounds=rounds)
    count = len(log_lines(log))
    page = os.path.join(scratch, "bench.html")
    run = build.faxbulk("show-log", windows_path(log), "--html", windows_path(page), timeout=600)
    if run.returncode != 0:
        print("timeline bench: show-log failed: " + run.stderr.decode(errors="replace"))
        return 1
    ready = []
    for _ in range(LOADS):
        dom, stderr = chromium(build, scratch, page, ["--dump-dom"])
        value = body_attribute(dom, "data-ready-ms")
        if value is None or console_messages(stderr):
            print("timeline bench: the page did not become ready: %s" % console_messages(stderr)[:3])
            return 1
        ready.append(float(value))
    median = statistics.median(ready)
    met = median <= TARGET_MS
    name = "(5) timeline page, %d log lines, ready in" % count
    print("%-44s %14.2f %14.2f %-9s %7.3f  %-8s %s" % (name, median, TARGET_MS, "ms", median / TARGET_MS, "<= 1.00",
                                                    "met" if met else "MISSED"))
    print("bench: timeline page %s (loads: %s ms, page %.1f MB)" % ("within its target" if met else "over its target",
                                                                   ", ".join("%.0f" % r for r in ready),
                                                                   os.path.getsize(page) / 1e6))
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
