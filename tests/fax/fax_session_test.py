#!/usr/bin/env python3
"""End-to-end fax sessions: faxbulk.exe under Wine, through trelwinfax32.dll and the reference
device library, over a pair of iaxmodem processes, against efax as the remote fax machine.
Pages are compared as bitmaps decoded by efix, never as file bytes.

    fax_session_test.py CASE BUILD_DIR COM_NUMBER
"""
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capturefile  # noqa: E402
import faxline  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
WIDTH = 1728
EFAX_SESSION_S = 120   # efax and faxbulk alike end well within this, or the test fails


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# ---- pages ---------------------------------------------------------------------------------

def make_page(seed, height):
    """Rows of a 1728-pixel page: black rectangles, thin rules and speckle, from a fixed seed,
    with black on its first and last lines so that nothing of it passes for margin."""
    rng = random.Random(seed)
    rows = [bytearray(WIDTH // 8) for _ in range(height)]
    for _ in range(40):
        x0, y0 = rng.randrange(WIDTH - 8), rng.randrange(height)
        w, h = rng.randrange(1, 400), rng.randrange(1, 60)
        for y in range(y0, min(height, y0 + h)):
            for x in range(x0, min(WIDTH, x0 + w)):
                rows[y][x // 8] |= 0x80 >> (x % 8)
    for y in range(0, height, 7):
        for _ in range(rng.randrange(0, 30)):
            x = rng.randrange(WIDTH)
            rows[y][x // 8] |= 0x80 >> (x % 8)
    rows[0][0] |= 0xF0
    rows[-1][-1] |= 0x0F
    return [bytes(r) for r in rows]


def write_pbm(path, rows):
    with open(path, "wb") as f:
        f.write(b"P4\n%d %d\n" % (WIDTH, len(rows)) + b"".join(rows))


def read_pbm(path):
    with open(path, "rb") as f:
        data = f.read()
    m = re.match(rb"P4\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s", data)
    check(m is not None, "%s is no binary PBM" % path)
    width, height = int(m.group(1)), int(m.group(2))
    stride = (width + 7) // 8
    body = data[m.end():]
    return width, [body[i * stride:(i + 1) * stride] for i in range(height)]


def inked(rows):
    """The rows between the first and the last with any black."""
    black = [i for i, r in enumerate(rows) if any(r)]
    return rows[black[0]:black[-1] + 1] if black else []


def same_bitmap(expected, actual_pbm, what):
    width, rows = read_pbm(actual_pbm)
    check(width == WIDTH, "%s: %d pixels wide, not %d" % (what, width, WIDTH))
    want, got = inked(expected), inked(rows)
    if want != got:
        differing = sum(1 for a, b in zip(want, got) if a != b)
        raise Failure("%s differs: %d inked lines sent, %d received, %d of the common ones differ"
                      % (what, len(want), len(got), differing))


def efix_to_pbm(source, out_pattern, input_format=None):
    args = ["efix", "-o", "pbm", "-n", out_pattern]
    if input_format:
        args[1:1] = ["-i", input_format]
    run = subprocess.run(args + [source], capture_output=True, text=True)
    check(run.returncode == 0, "efix could not read %s: %s" % (source, run.stderr.strip()))


# ---- programs ------------------------------------------------------------------------------

class Case:
    def __init__(self, name, build, com):
        self.name, self.build, self.com = name, build, com
        self.folder = os.path.join(build, "fax-tests", name)
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        self.reference = os.path.join(build, "bin", "reference")
        self.port = "COM%d:none" % com

    def path(self, name):
        return os.path.join(self.folder, name)

    def windows_path(self, name):
        # The prefix maps Z: to the root of the Linux file system.
        return "Z:" + self.path(name).replace("/", "\\")

    def faxbulk_args(self, args, exe="faxbulk.exe"):
        return [os.path.join(SOURCE, "tests", "support", "wine-run"), os.path.join(self.reference, exe)] + args

    def start_receiver(self, args):
        """faxbulk started with `args` (a fax receive), returned with what it printed so far once it
        waits for a call; stopped, and the case failed, when it never does."""
        env = dict(os.environ, TRELWIN_BUILD_DIR=self.build)
        receiver = subprocess.Popen(self.faxbulk_args(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    text=True, env=env)
        waiting, seen = time.monotonic() + 30, ""
        while "waiting for a call" not in seen and time.monotonic() < waiting and receiver.poll() is None:
            seen += receiver.stderr.readline()
        if "waiting for a call" not in seen:
            faxline.stop_pid(receiver.pid)
        check("waiting for a call" in seen, "faxbulk fax receive never waited for a call: %s" % seen)
        return receiver, seen

    def faxbulk(self, args, exe="faxbulk.exe", timeout=EFAX_SESSION_S):
        env = dict(os.environ, TRELWIN_BUILD_DIR=self.build)
        start = time.monotonic()
        run = subprocess.run(self.faxbulk_args(args, exe), capture_output=True, text=True, env=env,
                             timeout=timeout)
        run.seconds = time.monotonic() - start
        sys.stdout.write("$ faxbulk %s\n%s%s(exit %d after %.1f s)\n"
                         % (" ".join(args), run.stdout, run.stderr, run.returncode, run.seconds))
        return run

    def efax(self, tty, args):
        log = open(self.path("efax.log"), "w")
        return subprocess.Popen(["efax", "-d", tty, "-o1", "-v", "ewinchmr"] + args,
                                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)

    def efax_receiver(self, line, capabilities=None):
        args = ["-l", "+1 555 0142", "-w", "-iS0=1", "-r", self.path("rx")]
        if capabilities:
            args[:0] = ["-c", capabilities]
        return self.efax(line.remote_tty, args)

    def efax_answering(self, line, capabilities=None):
        """An efax receiver, returned once it waits for the ring: a caller must not dial earlier."""
        receiver = self.efax_receiver(line, capabilities)
        deadline = time.monotonic() + 10
        while "waiting for activity" not in self.efax_log() and receiver.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        check("waiting for activity" in self.efax_log(), "efax never waited for a call:\n" + self.efax_log())
        return receiver

    def efax_log(self):
        with open(self.path("efax.log"), errors="replace") as f:
            return f.read()


def wait_exit(process, timeout_s, what):
    try:
        return process.wait(timeout=timeout_s)
    except subprocess.TimeoutExpired:
        faxline.stop_pid(process.pid)
        raise Failure("%s did not end within %d s" % (what, timeout_s))


def send_pages(case, line, count, fine, seed, extra=(), exe="faxbulk.exe", capabilities=None, arrives_fine=None):
    """Sends count generated pages to an efax receiver; returns the faxbulk run and the pages.
    A fine page that arrives as standard has lost every other line (the odd ones)."""
    arrives_fine = fine if arrives_fine is None else arrives_fine
    height = 400 if fine else 200
    pages, files = [], []
    for i in range(count):
        pages.append(make_page(seed + i, height))
        files.append(case.path("page%d.pbm" % (i + 1)))
        write_pbm(files[-1], pages[-1])
    efax = case.efax_receiver(line, capabilities)
    try:
        run = case.faxbulk(["fax", "send", case.port, "5551212"] + files +
                           ["--fine" if fine else "--standard", "--id", "+1 555 0100", "--no-header",
                            "--capture", case.path("session.cap")] + list(extra), exe=exe)
        efax_code = wait_exit(efax, 30, "efax")
    finally:
        faxline.stop_pid(efax.pid)
    sys.stdout.write(case.efax_log()[-1500:])
    check(run.returncode == 0, "faxbulk fax send exited %d" % run.returncode)
    check(efax_code == 0, "efax exited %d" % efax_code)
    check("%d of %d pages confirmed" % (count, count) in run.stdout, "no summary of %d confirmed pages" % count)
    check((", fine," if arrives_fine else ", standard,") in run.stdout, "the summary names another resolution")
    check('remote "+1 555 0142"' in run.stdout, "the summary lacks efax's identity")
    # efax offers no error correction: the pages go without it, and the summary says so.
    check("no error correction mode" in run.stderr and ", ECM," not in run.stdout,
          "faxbulk did not fall back from error correction with efax")
    for i, page in enumerate(pages):
        if fine and not arrives_fine:
            page = page[::2]
        received = case.path("rx.%03d" % (i + 1))
        check(os.path.exists(received), "efax wrote no page %d" % (i + 1))
        efix_to_pbm(received, case.path("rx%d.%%03d.pbm" % (i + 1)), "fax")
        same_bitmap(page, case.path("rx%d.001.pbm" % (i + 1)), "page %d" % (i + 1))
    check(not os.path.exists(case.path("rx.%03d" % (count + 1))), "efax received more pages than were sent")
    return run, pages


def dcs_rates(capture_path):
    """The rates of the DCS frames the session sent, from its capture."""
    rates = {0x8: 14400, 0xA: 12000, 0x9: 9600, 0xB: 7200, 0x1: 9600, 0x3: 7200, 0x2: 4800, 0x0: 2400}
    records = capturefile.read_capture(capture_path)
    return [rates.get((f[4] >> 2) & 0xF) for f in capturefile.frames(records, "T")
            if len(f) >= 6 and f[2] & 0xFE == 0x82]


# ---- the cases -----------------------------------------------------------------------------

def case_send(pages, fine):
    def run(case, line):
        send_pages(case, line, pages, fine, seed=pages * 10 + fine)
        records = capturefile.read_capture(case.path("session.cap"))
        sent = [f[2] & 0xFE for f in capturefile.frames(records, "T")]
        got = [f[2] & 0xFE for f in capturefile.frames(records, "R")]
        # The exchange as the capture holds it: DCS, MPS between pages, EOP, DCN; DIS, CFR, MCF.
        check(0x82 in sent and sent.count(0x4E) == pages - 1 and 0x2E in sent and sent[-1] == 0xFA,
              "the capture lacks the commands of the session: %s" % [hex(x) for x in sent])
        check(0x80 in got and 0x84 in got and got.count(0x8C) == pages,
              "the capture lacks the responses of the session: %s" % [hex(x) for x in got])
    return run


def case_send_limited(case, line):
    # efax's capabilities: fine, 9600 bit/s (rate code 3), 1728 pixels, any length, 1-D, no ECM.
    send_pages(case, line, 1, True, seed=96, capabilities="1,3,0,2,0,0,0,0")
    rates = dcs_rates(case.path("session.cap"))
    check(rates and all(r is not None and r <= 9600 for r in rates), "DCS rates %s, not 9600 or below" % rates)


def case_send_rate_option(case, line):
    run, _ = send_pages(case, line, 1, False, seed=120, extra=["--rate", "12000"])
    rates = dcs_rates(case.path("session.cap"))
    check(rates == [12000], "DCS rates %s, not 12000 as --rate asked" % rates)
    check("12000 bit/s" in run.stdout, "the summary names another rate")


def case_send_fine_to_standard_receiver(case, line):
    # efax's capabilities: standard resolution only (0), otherwise as above at 14400 (5).
    run, _ = send_pages(case, line, 1, True, seed=198, capabilities="0,5,0,2,0,0,0,0", arrives_fine=False)
    check("every other line" in run.stderr, "faxbulk did not say that the page went as standard")


def case_receive(pages):
    def run(case, line):
        sources = []
        for i in range(pages):
            rows = make_page(500 + i, 300)
            sources.append(rows)
            write_pbm(case.path("src%d.pbm" % (i + 1)), rows)
            tif = subprocess.run(["efix", "-i", "pbm", "-o", "tiffg3", case.path("src%d.pbm" % (i + 1))],
                                 capture_output=True)
            check(tif.returncode == 0, "efix could not make the TIFF page")
            with open(case.path("src%d.tif" % (i + 1)), "wb") as f:
                f.write(tif.stdout)
        # efax calls once faxbulk waits for the call.
        receiver, seen = case.start_receiver(
            ["fax", "receive", case.port, case.windows_path("received.tif"), "--id", "+1 555 0199",
             "--capture", case.windows_path("session.cap"), "--timeout", "150", "--pbm"])
        efax = case.efax(line.remote_tty, ["-l", "+1 555 0142", "-h", "", "-t", "5551212"] +
                         [case.path("src%d.tif" % (i + 1)) for i in range(pages)])
        try:
            out, err = receiver.communicate(timeout=EFAX_SESSION_S)
            efax_code = wait_exit(efax, 30, "efax")
        finally:
            faxline.stop_pid(efax.pid)
            faxline.stop_pid(receiver.pid)
        sys.stdout.write(seen + err + out + case.efax_log()[-1500:])
        check(receiver.returncode == 0, "faxbulk fax receive exited %d" % receiver.returncode)
        check(efax_code == 0, "efax exited %d" % efax_code)
        check("%d of %d pages confirmed" % (pages, pages) in out, "no summary of %d confirmed pages" % pages)
        check('remote "+1 555 0142"' in out, "the summary lacks efax's identity")
        efix_to_pbm(case.path("received.tif"), case.path("received.%03d.pbm"))
        for i, rows in enumerate(sources):
            same_bitmap(rows, case.path("received.%03d.pbm" % (i + 1)), "received page %d" % (i + 1))
            same_bitmap(rows, case.path("received.tif.%03d.pbm" % (i + 1)), "--pbm page %d" % (i + 1))
        check(not os.path.exists(case.path("received.%03d.pbm" % (pages + 1))), "more pages than efax sent")
    return run


def case_no_answer(case, line):
    # Nobody on the other modem: it rings until the caller gives up.
    run = case.faxbulk(["fax", "send", case.port, "5551212", write_one_page(case)], timeout=90)
    check(run.returncode == 10, "exit %d, not 10 (no answer)" % run.returncode)
    check(run.seconds < 60, "no answer took %.0f s" % run.seconds)
    # The channel was closed and the modem put on hook: another program gets both.
    after = case.faxbulk([case.port, "send", "AT\\r", "read", "1000"])
    check(after.returncode == 0 and "OK" in after.stdout, "the modem does not answer after the session")


def write_one_page(case, name="page.pbm", height=100):
    write_pbm(case.path(name), make_page(7, height))
    return case.path(name)


class OutputCollector(threading.Thread):
    """Gathers a process's output as it comes, so a test can act on a line while it runs."""

    def __init__(self, stream):
        super().__init__(daemon=True)
        self.stream, self.text = stream, ""
        self.start()

    def run(self):
        for line in self.stream:
            self.text += line

    def wait_for(self, text, timeout_s):
        deadline = time.monotonic() + timeout_s
        while text not in self.text and time.monotonic() < deadline and self.is_alive():
            time.sleep(0.05)
        return text in self.text


def case_remote_killed(case, line):
    efax = case.efax_receiver(line)
    env = dict(os.environ, TRELWIN_BUILD_DIR=case.build)
    sender = subprocess.Popen(case.faxbulk_args(["fax", "send", case.port, "5551212",
                                                 write_one_page(case, height=2400), "--fine"]),
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
    output = OutputCollector(sender.stdout)
    try:
        check(output.wait_for("page 1/1:", 60), "the session never got to the page")
        time.sleep(3)  # inside the page's data, which lasts about 10 s
        os.kill(efax.pid, signal.SIGKILL)
        efax.wait()
        killed = time.monotonic()
        wait_exit(sender, 90, "faxbulk fax send")
        seconds = time.monotonic() - killed
        output.join(5)
    finally:
        faxline.stop_pid(efax.pid)
        faxline.stop_pid(sender.pid)
    sys.stdout.write(output.text)
    check(sender.returncode == 12, "exit %d, not 12 (line lost)" % sender.returncode)
    check(seconds < 60, "the end took %.0f s after efax went" % seconds)


def case_bad_pages(case, line):
    good = write_one_page(case)
    with open(case.path("not-an-image.pbm"), "w") as f:
        f.write("these are words, not a page\n")
    with open(case.path("truncated.pbm"), "wb") as f:
        f.write(b"P4\n1728 100\n" + b"\x00" * 1000)
    with open(case.path("wide.pbm"), "wb") as f:
        f.write(b"P4\n2048 10\n" + b"\x00" * (256 * 10))
    for bad in ["not-an-image.pbm", "truncated.pbm", "wide.pbm", "missing.pbm"]:
        # The line is there: a session that dialled would reach a ringing modem.
        run = case.faxbulk(["fax", "send", case.port, "5551212", good, case.path(bad)])
        check(run.returncode == 13, "%s: exit %d, not 13" % (bad, run.returncode))
        check(bad in run.stderr and "nothing was sent" in run.stderr, "%s: no clear message" % bad)
        check("dialling" not in run.stderr, "%s: dialled" % bad)
    # A capture file that cannot be made stops the session before the channel opens.
    run = case.faxbulk(["fax", "send", case.port, "5551212", good, "--capture", "Z:\\no\\such\\folder\\x.cap"])
    check(run.returncode == 6 and "x.cap" in run.stdout + run.stderr, "an impossible capture file: exit %d" % run.returncode)
    check("dialling" not in run.stderr, "dialled without its capture file")


def case_send_through_rfc2217(case, line):
    # The local modem behind ser2net instead of a COM port: the channel is rfc2217:, with
    # Telnet's 0xFF doubling on page data that is full of 0xFF.
    script = os.path.join(SOURCE, "tests", "devices", "ser2net-line.sh")
    env = dict(os.environ, SER2NET_LINE_DEVICE=line.local_tty, SER2NET_LINE_NAME="ser2net-" + case.name)
    start = subprocess.run(["bash", script, "start", case.build], capture_output=True, text=True, env=env)
    sys.stdout.write(start.stdout + start.stderr)
    try:
        check(start.returncode == 0, "ser2net did not start in front of the modem")
        with open(os.path.join(case.build, "ser2net-" + case.name, "port")) as f:
            case.port = "rfc2217:127.0.0.1:%s:none" % f.read().strip()
        send_pages(case, line, 2, True, seed=2217)
    finally:
        subprocess.run(["bash", script, "stop", case.build], env=env)


def case_logging(case, line):
    # A copy of faxbulk under a name of its own, so that the logging set up for it reaches
    # only this session and no other test's faxbulk.
    exe = "faxbulk_fax_logged.exe"
    shutil.copy(os.path.join(case.reference, "faxbulk.exe"), os.path.join(case.reference, exe))
    log = case.windows_path("bulk.log")
    try:
        on = case.faxbulk(["log", "on", exe, "--file", log, "--options", "date,time,counter,pid,tid,indent,duration",
                           "--categories", "entry,exit,ip,error,header", "--detail", "15"])
        check(on.returncode == 0, "log on failed")
        send_pages(case, line, 1, True, seed=77, exe=exe)
    finally:
        case.faxbulk(["log", "off", exe])
        os.remove(os.path.join(case.reference, exe))
    with open(case.path("bulk.log"), "rb") as f:
        lines = f.read().decode("utf-16-le").split("\r\n")
    records = capturefile.read_capture(case.path("session.cap"))

    def calls(function, marker):
        return sum(1 for l in lines if ("(%s)" % marker) in l and ("KavrelFax::%s" % function) in l)

    writes, reads = sum(1 for r in records if r[1] == "T"), sum(1 for r in records if r[1] == "R")
    for function in ["OpenBulk", "WriteBulk", "ReadBulk", "BytesAvailable", "CloseBulk"]:
        check(calls(function, "->") == calls(function, "<-"), "%s: entries and exits differ" % function)
    check(calls("OpenBulk", "->") == 1 and calls("CloseBulk", "->") == 1, "not one OpenBulk and one CloseBulk")
    check(calls("WriteBulk", "->") == writes, "%d WriteBulk in the log, %d writes captured"
          % (calls("WriteBulk", "->"), writes))
    check(calls("ReadBulk", "->") >= reads, "fewer ReadBulk in the log than reads captured")
    check(calls("BytesAvailable", "->") >= reads, "fewer BytesAvailable in the log than reads captured")
    check(all("tid: 0x" in l and "Dur:" in l for l in lines if "(<-)" in l), "exit lines without thread or duration")


CASES = {
    "send_1_standard": case_send(1, False),
    "send_1_fine": case_send(1, True),
    "send_3_standard": case_send(3, False),
    "send_3_fine": case_send(3, True),
    "send_to_9600_receiver": case_send_limited,
    "send_rate_option": case_send_rate_option,
    "send_fine_to_standard_receiver": case_send_fine_to_standard_receiver,
    "receive_1": case_receive(1),
    "receive_2": case_receive(2),
    "no_answer": case_no_answer,
    "remote_killed_mid_page": case_remote_killed,
    "bad_pages": case_bad_pages,
    "logging_on": case_logging,
    "send_through_rfc2217": case_send_through_rfc2217,
}


def session_script_main(script, cases, tools, run_case, extra_errors=()):
    """The command line every session script has: CASE BUILD_DIR COM_NUMBER. run_case(case,
    name) runs the case on its line; a Failure (or a fixture's error) fails it, said once."""
    if len(sys.argv) != 4 or sys.argv[1] not in cases:
        sys.stderr.write("usage: %s {%s} BUILD_DIR COM_NUMBER\n" % (script, "|".join(cases)))
        return 2
    name, build, com = sys.argv[1], os.path.abspath(sys.argv[2]), int(sys.argv[3])
    for tool in tools:
        if shutil.which(tool) is None:
            sys.stderr.write("%s is missing (./run setup installs it)\n" % tool)
            return 1
    case = Case(name, build, com)
    try:
        run_case(case, name)
    except (Failure, subprocess.TimeoutExpired, OSError, ValueError) + tuple(extra_errors) as e:
        sys.stdout.write("FAILED %s: %s\n" % (name, e))
        return 1
    sys.stdout.write("passed %s\n" % name)
    return 0


def run_on_efax_line(case, name):
    with faxline.FaxLine(case.build, name, case.com) as line:
        CASES[name](case, line)


def main():
    return session_script_main("fax_session_test.py", CASES, ["iaxmodem", "efax", "efix"], run_on_efax_line)


if __name__ == "__main__":
    sys.exit(main())
