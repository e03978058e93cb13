"""The JSON lines in a log pipeline: show-log --json --follow runs beside a traced session
that writes the log (the DLL must not find the file held), and Debian's rsyslog, started
with the documented configuration (imfile, mmjsonparse with cookie="", files only), takes
the lines in; every line arrives with its fields.
   check_json_pipeline.py <build folder>"""
import json
import os
import signal
import subprocess
import sys
import time

from log_reference import split_lines
from viewer_support import Build, Failures, SOURCE

CONFIG = os.path.join(SOURCE, "docs", "rsyslog", "trelwinfax32-json.conf")
EXAMPLE_LOG_FOLDER = "/var/log/trelwinfax32/"
EXAMPLE_WORK_FOLDER = "/var/spool/rsyslog"
DEADLINE_S = 120  # for a line to arrive; a failure, never a measure of speed
POLL_S = 0.2


def wait_for_lines(path, count, process):
    """Waits until the file has count lines, or the deadline passes, or the process ended."""
    deadline = time.monotonic() + DEADLINE_S
    while time.monotonic() < deadline and process.poll() is None:
        if os.path.exists(path):
            with open(path, "rb") as f:
                if f.read().count(b"\n") >= count:
                    return True
        time.sleep(POLL_S)
    return False


def start_rsyslog(scratch):
    """rsyslogd in the foreground with the documented configuration, its paths in scratch."""
    work = os.path.join(scratch, "rsyslog-work")
    os.makedirs(work)
    with open(CONFIG, encoding="utf-8") as f:
        config = f.read().replace(EXAMPLE_LOG_FOLDER, scratch + "/").replace(EXAMPLE_WORK_FOLDER, work)
    config_path = os.path.join(scratch, "rsyslog.conf")
    with open(config_path, "w", encoding="utf-8") as f:
        f.write(config)
    pid_file = os.path.join(scratch, "rsyslogd.pid")
    process = subprocess.Popen(["rsyslogd", "-n", "-f", config_path, "-i", pid_file],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return process


def stop(process):
    if process.poll() is None:
        os.kill(process.pid, signal.SIGTERM)
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.kill(process.pid, signal.SIGKILL)
            process.wait()


def parse_fields(line):
    """pid=.. tid=.. kind=.. depth=.. dur_us=.. counter=.. text=... (text last, with blanks)."""
    head, _, text = line.partition(" text=")
    fields = dict(part.split("=", 1) for part in head.split(" "))
    fields["text"] = text
    return fields


def main():
    build = Build(sys.argv[1])
    failures = Failures()
    scratch = build.scratch("json-pipeline")
    log = os.path.join(scratch, "faxapp.log")
    open(log, "wb").close()
    json_path = os.path.join(scratch, "faxapp.jsonl")
    rsyslog = start_rsyslog(scratch)
    with open(json_path, "wb") as json_file:
        follower = build.start_faxbulk("show-log", "Z:" + log.replace("/", "\\"), "--json", "--follow",
                                       stdout=json_file)
        try:
            build.traced_session("viewer_pipeline_session", log, threads=2, rounds=3)
            build.traced_session("viewer_pipeline_session", log, threads=1, rounds=1)
            lines = split_lines(log)
            failures.check(not any("Queued Lines" in line for line in lines),
                           "the follower never held the file against the DLL")
            failures.check(wait_for_lines(json_path, len(lines), follower),
                           "--follow gave every line of the growing log")
            fields_path = os.path.join(scratch, "fields.log")
            failures.check(wait_for_lines(fields_path, len(lines), rsyslog), "rsyslog took in every line")
        finally:
            stop(follower)
            stop(rsyslog)
    objects = [json.loads(text) for text in open(json_path, encoding="utf-8").read().splitlines()]
    received = [parse_fields(text) for text in open(fields_path, encoding="utf-8").read().splitlines()] \
        if os.path.exists(fields_path) else []
    failures.check(len(objects) == len(lines) and len(received) == len(lines),
                   "%d lines, %d objects, %d received" % (len(lines), len(objects), len(received)))
    for obj, got in zip(objects, received):
        wanted = {key: str(obj.get(key, "")) for key in ("pid", "tid", "kind", "depth", "dur_us", "counter", "text")}
        if not failures.check(got == wanted, "rsyslog's fields %s for %s" % (got, wanted)):
            break
    failures.check(not os.path.exists(os.path.join(scratch, "not-json.log")), "no line failed mmjsonparse")
    failures.check(any(got.get("dur_us") for got in received), "durations among the fields")
    failures.finish("JSON lines pipeline")


if __name__ == "__main__":
    main()
