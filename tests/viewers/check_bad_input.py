"""show-log on what is not a good log: refused with a clear message and a non-zero exit, or
read as far as it goes; never a hang or a crash. A gigabyte of log lines goes through --json
in bounded memory.
   check_bad_input.py <build folder>"""
import json
import os
import resource
import signal
import subprocess
import sys
import time

from log_reference import split_lines
from viewer_support import Build, Failures, case_path, windows_path

EXIT_FILE = 6
HANG_LIMIT_S = 60
GIGABYTE = 1 << 30
MEMORY_BOUND_KB = 256 * 1024  # the Wine process itself takes some 30-60 MB


def utf16(text):
    return text.encode("utf-16-le")


def refusals(scratch):
    """(name, bytes or None for a name that is not a file, expected exit, words of the message)."""
    line = "2026/12/24 11:00:00 [12] {tid: 0x0010} (->) KavrelFax::OpenBulk\r\n"
    return [
        ("ascii.log", line.encode("ascii") * 50, EXIT_FILE, "not UTF-16LE"),
        ("utf8.log", ("\u00e4 " + line).encode("utf-8") * 50, EXIT_FILE, "not UTF-16LE"),
        ("utf16be.log", line.encode("utf-16-be") * 50, EXIT_FILE, "not UTF-16LE"),
        ("binary.log", bytes(range(256)) * 64, EXIT_FILE, "not a log file"),
        ("zeros.log", bytes(8192), EXIT_FILE, "NUL characters"),
        ("NUL", None, EXIT_FILE, "names a device"),
        ("CON", None, EXIT_FILE, "names a device"),
        ("COM7.log", None, EXIT_FILE, "names a device"),
        ("C:\\windows\\nul.txt", None, EXIT_FILE, "names a device"),
        ("\\\\.\\pipe\\viewer_bad_input", None, EXIT_FILE, "names a device"),
        ("\\\\.\\COM1", None, EXIT_FILE, "names a device"),
        ("Z:\\dev\\zero", None, EXIT_FILE, "is not a disk file"),  # an endless stream
        (windows_path(os.path.join(scratch, "fifo.log")), None, EXIT_FILE, "is not a disk file"),
        ("Z:\\no\\such\\folder\\x.log", None, EXIT_FILE, "cannot open"),
        (scratch, None, EXIT_FILE, "cannot open"),
    ]


def check_refusals(build, scratch, failures):
    os.mkfifo(os.path.join(scratch, "fifo.log"))  # a Unix pipe: nothing would ever end a read of it
    for name, content, code, words in refusals(scratch):
        path = windows_path(scratch) if name == scratch else case_path(scratch, name, content)
        for extra in ([], ["--json"], ["--html", windows_path(os.path.join(scratch, "out.html"))]):
            run = build.faxbulk("show-log", path, *extra, timeout=HANG_LIMIT_S)
            message = run.stderr.decode(errors="replace")
            failures.check(run.returncode == code and words in message and not run.stdout,
                           "%s %s: exit %d, %r" % (name, extra, run.returncode, message))


def check_cut_logs(build, scratch, failures):
    """A real log cut after an entry line, and cut in the middle of a character."""
    log = os.path.join(scratch, "real.log")
    build.traced_session("viewer_bad_input_session", log, threads=1, rounds=2)
    lines = split_lines(log)
    entry = max(i for i, line in enumerate(lines) if "(->)" in line)
    cut_after_entry = utf16("".join(line + "\r\n" for line in lines[:entry + 1]))
    whole = open(log, "rb").read()
    for name, content, lines_kept in (("after-entry.log", cut_after_entry, entry + 1),
                                      ("half-character.log", whole[:len(whole) - 3], len(lines))):
        path = os.path.join(scratch, name)
        with open(path, "wb") as f:
            f.write(content)
        page = os.path.join(scratch, name + ".html")
        run = build.faxbulk("show-log", windows_path(path), "--json", "--html", windows_path(page), timeout=HANG_LIMIT_S)
        objects = [json.loads(text) for text in run.stdout.decode("utf-8").splitlines()]
        failures.check(run.returncode == 0 and len(objects) == lines_kept,
                       "%s: exit %d, %d objects of %d lines" % (name, run.returncode, len(objects), lines_kept))
        if name == "after-entry.log":
            html = open(page, encoding="utf-8").read()
            failures.check('"type":"unpaired-entry"' in html, "the open entry is marked unpaired in the page")
        else:
            failures.check(b"half a character" in run.stderr, "the cut character is reported")


PIECE_UNITS = 32768  # the reader's pieces are 64 KiB
FAX = "\U0001F4E0"  # a character outside the BMP: a surrogate pair in UTF-16
POLL_S = 0.2


def surrogate_logs():
    """(name, text, lines): a pair whose halves fall into two pieces of the reader, and a file
    of more than 4096 bytes ending in a lone high surrogate."""
    line = "2026/12/24 11:00:00 [12] {tid: 0x0010} (->) KavrelFax::OpenBulk\r\n"
    head = "2026/12/24 11:00:00 [12] {tid: 0x0010} (**) "
    lines = (PIECE_UNITS - 1 - len(head)) // len(line)
    pad = "x" * (PIECE_UNITS - 1 - len(head) - lines * len(line))
    split = line * lines + head + pad + FAX + " page\r\n" + line * 3
    assert split.encode("utf-16-le")[2 * PIECE_UNITS - 2:2 * PIECE_UNITS] == FAX.encode("utf-16-le")[:2]
    lone = line * 80 + head + "\ud83d"
    return [("split-pair.log", split, lines + 4), ("lone-surrogate.log", lone, 81)]


def bounded_show_log(build, path, extra):
    """show-log within the hang limit: the completed run, or None when it hung."""
    try:
        return build.faxbulk("show-log", path, *extra, timeout=HANG_LIMIT_S)
    except subprocess.TimeoutExpired:
        return None


def check_surrogates(build, scratch, failures):
    """A surrogate pair cut by the reader's pieces, and a lone one at the end: read to the end
    (the pair whole) in every output; --follow reads what is appended after a lone one."""
    for name, text, lines in surrogate_logs():
        path = os.path.join(scratch, name)
        with open(path, "wb") as f:
            f.write(text.encode("utf-16-le", errors="surrogatepass"))
        page = windows_path(os.path.join(scratch, name + ".html"))
        for extra in ([], ["--json"], ["--html", page]):
            run = bounded_show_log(build, windows_path(path), extra)
            if not failures.check(run is not None and run.returncode == 0,
                                  "%s %s: %s" % (name, extra, "hung" if run is None else "exit %d" % run.returncode)):
                continue
            out = run.stdout.decode("utf-8", errors="replace")
            if extra == ["--json"]:
                objects = [json.loads(text) for text in out.splitlines()]
                failures.check(len(objects) == lines, "%s --json: %d objects of %d lines" % (name, len(objects), lines))
            if name == "split-pair.log" and not extra:
                failures.check(FAX + " page" in out, "%s: the pair cut by a piece comes out whole" % name)
    check_follow_after_lone_surrogate(build, scratch, failures)


def wait_for_object(path, wanted, process):
    """Waits until a JSON line of path has a text for which wanted holds (or the hang limit)."""
    deadline = time.monotonic() + HANG_LIMIT_S
    while time.monotonic() < deadline and process.poll() is None:
        with open(path, "rb") as f:
            complete = f.read().decode("utf-8", errors="replace").split("\n")[:-1]
        if any(wanted(json.loads(text).get("text", "")) for text in complete):
            return True
        time.sleep(POLL_S)
    return False


def check_follow_after_lone_surrogate(build, scratch, failures):
    name, text, _ = surrogate_logs()[1]
    path = os.path.join(scratch, "follow-" + name)
    with open(path, "wb") as f:
        f.write(text.encode("utf-16-le", errors="surrogatepass"))
    out_path = os.path.join(scratch, "follow.jsonl")
    with open(out_path, "wb") as out:
        follower = build.start_faxbulk("show-log", windows_path(path), "--json", "--follow", stdout=out)
    try:
        failures.check(wait_for_object(out_path, lambda t: t == "KavrelFax::OpenBulk", follower),
                       "--follow: the lines before a lone high surrogate")
        with open(path, "ab") as f:
            f.write("\udce0 page\r\n".encode("utf-16-le", errors="surrogatepass"))  # its low half
        failures.check(wait_for_object(out_path, lambda t: t.endswith(FAX + " page"), follower),
                       "--follow: the pair completed by what was appended after a lone high surrogate")
    finally:
        if follower.poll() is None:
            os.kill(follower.pid, signal.SIGTERM)
        follower.wait(timeout=HANG_LIMIT_S)


def check_numbers_beyond_clocks(build, scratch, failures):
    """Numbers no clock reaches (an elapsed column whose microseconds leave 64 bits, a duration
    of 31,000 years) are no column values: the axis neither wraps nor starts before zero."""
    text = "".join("(%s ms) [12] {tid: 0x0010} %s\r\n" % row for row in (
        ("000005", "(->) KavrelFax::OpenBulk"),
        ("9300000000000000", "(<-) KavrelFax::OpenBulk"),
        ("000001", "(->) KavrelFax::ReadBulk"),
        ("000001", "(<-) KavrelFax::ReadBulk (Dur: 999999999999999999 us)")))
    path, trace = os.path.join(scratch, "huge-numbers.log"), os.path.join(scratch, "huge-numbers.json")
    with open(path, "wb") as f:
        f.write(utf16(text))
    run = build.faxbulk("show-log", windows_path(path), "--trace-json", windows_path(trace), timeout=HANG_LIMIT_S)
    with open(trace, encoding="utf-8") as f:
        calls = [(e["ts"], e["dur"]) for e in json.load(f)["traceEvents"] if e["ph"] == "X"]
    failures.check(run.returncode == 0 and calls == [(5000, 0), (6000, 1000)],
                   "numbers beyond any clock: exit %d, calls (ts, dur) %s" % (run.returncode, calls))


def write_gigabyte(path):
    block = "".join("2026/12/24 11:00:%02d %010d (000000 ms) [12] {tid: 0x0010} 0016: (->) KavrelFax::OpenBulk\r\n"
                    "2026/12/24 11:00:%02d %010d (000000 ms) [12] {tid: 0x0010}       (<-) KavrelFax::OpenBulk "
                    "(Dur: 17 us) \r\n" % (i % 60, i * 40, i % 60, i * 40 + 17) for i in range(2000))
    data = utf16(block)
    lines_per_block = 4000
    with open(path, "wb") as f:
        written = 0
        while written < GIGABYTE:
            f.write(data)
            written += len(data)
    return (written // len(data)) * lines_per_block


def check_gigabyte(build, scratch, failures):
    path = os.path.join(scratch, "gigabyte.log")
    lines = write_gigabyte(path)
    try:
        process = build.start_faxbulk("show-log", windows_path(path), "--json")
        count, last = 0, b""
        for chunk in iter(lambda: process.stdout.read(1 << 20), b""):
            count += chunk.count(b"\n")
            last = (last + chunk)[-4096:]
        process.wait()
        peak_kb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        final = json.loads(last.rstrip(b"\n").rsplit(b"\n", 1)[-1])
        failures.check(process.returncode == 0 and count == lines and final.get("dur_us") == 17,
                       "a gigabyte through --json: exit %d, %d of %d lines" % (process.returncode, count, lines))
        failures.check(peak_kb < MEMORY_BOUND_KB, "peak memory %d KB for a gigabyte" % peak_kb)
        print("a gigabyte of log (%d lines) through --json: peak resident %d KB" % (lines, peak_kb))
    finally:
        os.remove(path)


def main():
    build = Build(sys.argv[1])
    failures = Failures()
    scratch = build.scratch("bad-input")
    check_refusals(build, scratch, failures)
    check_cut_logs(build, scratch, failures)
    check_surrogates(build, scratch, failures)
    check_numbers_beyond_clocks(build, scratch, failures)
    check_gigabyte(build, scratch, failures)
    failures.finish("bad input")


if __name__ == "__main__":
    main()
