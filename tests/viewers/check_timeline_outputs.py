"""show-log on a real log of the real DLL (two processes, threads, a queued-lines block, a
size-limit message): the timeline page in headless Chromium, the trace-event JSON and the
JSON lines, each checked against the log itself.
   check_timeline_outputs.py <build folder>"""
import html
import json
import os
import shutil
import sys

from log_reference import calls, split_lines
from viewer_support import (Build, Failures, body_attribute, chromium, screenshot_colours, console_messages,
                            embedded_json, windows_path, SESSION_OPTIONS)

CALL_COLOUR = bytes((105, 158, 211))  # the page's bars of the outermost calls, hsl(210, 55%, 62%)
JSON_KEYS = {"date", "time", "counter", "elapsed_ms", "pid", "tid", "src_line", "kind", "depth", "text", "dur_us"}


def make_log(build, scratch):
    log = os.path.join(scratch, "session.log")
    build.traced_session("viewer_limited_session", log, threads=1, rounds=40, options=SESSION_OPTIONS + ",limit=8")
    build.traced_session("viewer_outputs_session", log, threads=3, rounds=5, hold=True)
    return log


def check_page(build, scratch, page, paired, lines, failures):
    dom, stderr = chromium(build, scratch, page, ["--dump-dom"])
    failures.check(not console_messages(stderr), "console messages: %s" % console_messages(stderr)[:3])
    failures.check(body_attribute(dom, "data-errors") is None, "the page recorded script errors")
    ready = body_attribute(dom, "data-ready-ms")
    failures.check(ready is not None and ready.isdigit(), "data-ready-ms on <body>: %r" % ready)
    rows = embedded_json(dom, "calls") or []
    shown = {row["line"]: row["exit_line"] for row in rows if row["type"] == "call"}
    expected = {entry: exit_line for entry, (exit_line, _, _) in paired.items()}
    failures.check(shown == expected, "calls in the page: %d, in the log: %d" % (len(shown), len(expected)))
    kinds = [row.get("kind") for row in rows if row["type"] == "mark"]
    headers = sum("Module File Name:" in line for line in lines)
    failures.check(kinds.count("header") == headers, "header marks %d of %d" % (kinds.count("header"), headers))
    for kind in ("queued-start", "queued-end", "limit"):
        failures.check(kind in kinds, "a %s mark in the page" % kind)
    entry = max(paired)  # the last call: a link to its entry line shows both of its lines
    dom, _ = chromium(build, scratch, page + "#line=%d" % entry, ["--dump-dom"])
    shown = html.unescape(dom[dom.find('id="detail"'):])
    failures.check(lines[entry - 1] in shown and lines[paired[entry][0] - 1] in shown,
                   "the linked call's original lines are shown")
    shot = os.path.join(scratch, "timeline.png")
    chromium(build, scratch, page, ["--screenshot=" + shot], window="1400,420")
    colours = screenshot_colours(shot)
    failures.check(len(colours) > 16, "the screenshot is not blank: %d colours" % len(colours))
    failures.check(CALL_COLOUR in colours, "the screenshot shows call bars")
    return shot


def check_trace(trace, paired, failures):
    with open(trace, encoding="utf-8") as f:
        events = json.load(f)["traceEvents"]
    complete = [e for e in events if e["ph"] == "X"]
    failures.check(len(complete) == len(paired), "one complete event per call: %d of %d" % (len(complete), len(paired)))
    for event in complete:
        exit_line, name, duration = paired.get(event["args"]["line"], (None, None, None))
        if not failures.check(name == event["name"] and duration == event["dur"],
                              "event %s at line %s: dur %s, Dur: %s" % (event["name"], event["args"]["line"],
                                                                        event["dur"], duration)):
            break
    failures.check(all(isinstance(e["ts"], int) and "pid" in e and "tid" in e for e in events if e["ph"] != "M"),
                   "ts, pid, tid")
    failures.check(any(e["ph"] == "i" and e["name"] == "limit" for e in events), "the limit as an instant event")
    threads = {(e["pid"], e["tid"]) for e in complete}
    named = {(e["pid"], e["tid"]) for e in events if e["ph"] == "M" and e["name"] == "thread_name"}
    failures.check(threads <= named, "every thread with calls has a name")


def check_json_lines(output, lines, failures):
    objects = [json.loads(text) for text in output.decode("utf-8").splitlines()]
    failures.check(len(objects) == len(lines), "one object per line: %d of %d" % (len(objects), len(lines)))
    failures.check(all(set(o) <= JSON_KEYS and "text" in o for o in objects), "only the listed keys")
    for number, (line, obj) in enumerate(zip(lines, objects), 1):
        if "(<-)" in line and "Dur:" in line:
            if not failures.check(obj.get("kind") == "<-" and str(obj.get("dur_us")) in line and
                                  isinstance(obj.get("counter"), int) and isinstance(obj.get("tid"), int),
                                  "line %d as JSON: %s" % (number, obj)):
                break
    failures.check([o.get("kind") for o in objects].count("limit") == 1, "the limit line's kind")
    failures.check("queued-start" in [o.get("kind") for o in objects], "the queued block's kind")


# Logs of the same session with other columns: the axis follows the best clock there is.
TIME_COLUMN_CASES = [
    ("compact,date,time,counter,tid,indent,duration", "counter"),
    ("elapsed,pid,tid,indent,duration", "elapsed"),
    ("date,time,tid,duration", "clock"),
    ("compact,date,time,tid,indent", "clock"),
    ("tid,indent", "order"),
    ("", "order"),
]


CALLS_IN_COLUMN_SESSION = 22  # two opens (each with its flush), 3 + 1 rounds of four calls, two closes


def check_time_columns(build, scratch, failures):
    for number, (options, source) in enumerate(TIME_COLUMN_CASES):
        log = os.path.join(scratch, "columns-%d.log" % number)
        build.traced_session("viewer_columns_session", log, threads=1, rounds=3, options=options or "0")
        paired, _ = calls(split_lines(log))
        page, trace = os.path.join(scratch, "columns-%d.html" % number), os.path.join(scratch, "columns-%d.json" % number)
        run = build.faxbulk("show-log", windows_path(log), "--html", windows_path(page), "--trace-json",
                            windows_path(trace))
        with open(trace, encoding="utf-8") as f:
            complete = [e for e in json.load(f)["traceEvents"] if e["ph"] == "X"]
        with open(page, encoding="utf-8") as f:
            shown_source = '<script type="application/json" id="time-source">"%s"</script>' % source in f.read()
        starts = [e["ts"] for e in sorted(complete, key=lambda e: e["args"]["line"])]
        failures.check(run.returncode == 0 and len(complete) == len(paired) == CALLS_IN_COLUMN_SESSION and shown_source and
                       starts == sorted(starts),
                       "options %r: %d calls of %d, time from the %s: %s" % (options, len(complete), len(paired),
                                                                          source, shown_source))
        if source == "order":
            failures.check(starts == sorted(paired), "without clocks the time is the line's place")


def main():
    build = Build(sys.argv[1])
    failures = Failures()
    scratch = build.scratch("timeline-outputs")
    log = make_log(build, scratch)
    lines = split_lines(log)
    paired, _ = calls(lines)
    failures.check(len(paired) > 20, "the session log has calls")
    page, trace = os.path.join(scratch, "timeline.html"), os.path.join(scratch, "trace.json")
    run = build.faxbulk("show-log", windows_path(log), "--html", windows_path(page), "--trace-json",
                        windows_path(trace), "--json")
    failures.check(run.returncode == 0, "show-log exit code %d: %s" % (run.returncode, run.stderr[-300:]))
    said = run.stderr.decode("utf-8", errors="replace") if isinstance(run.stderr, bytes) else run.stderr
    failures.check(all(" log lines" in said and "written to " + windows_path(out) in said for out in (page, trace)),
                   "show-log did not say what it wrote (on stderr, beside the JSON lines): %s" % said[-300:])
    shot = check_page(build, scratch, page, paired, lines, failures)
    check_trace(trace, paired, failures)
    check_json_lines(run.stdout, lines, failures)
    shutil.copyfile(shot, os.path.join(build.folder, "viewer-tests", "traced-session-timeline.png"))
    check_time_columns(build, scratch, failures)
    failures.finish("timeline outputs")


if __name__ == "__main__":
    main()
