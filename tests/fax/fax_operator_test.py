#!/usr/bin/env python3
"""What an operator meets with faxbulk.exe under Wine through trelwinfax32.dll: output files
checked before a call is answered and never written over, numbered calls that go on after the
files already there (callers scripted behind tcp:, scriptedmodem.py); Ctrl-C (SIGINT, which
Wine hands to the console's control handler) in the middle of a receive from efax and of a send
to efax over an iaxmodem pair (faxline.py), and in a port command; dial strings checked before
the port opens; a COM port one program holds refused to every other.

    fax_operator_test.py CASE BUILD_DIR COM_NUMBER
"""
import json
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capturefile  # noqa: E402
import faxline  # noqa: E402
import scriptedmodem  # noqa: E402
from fax_session_test import (OutputCollector, check, efix_to_pbm, make_page, session_script_main,  # noqa: E402
                              wait_exit, write_pbm)

EXIT_INTERRUPTED = 16
PAGES = 5
DCN = 0xFA


def tiff_pages(path):
    """The pages libtiff finds in path, or None when it is no readable TIFF file."""
    info = subprocess.run(["tiffinfo", path], capture_output=True, text=True)
    return info.stdout.count("TIFF Directory") if info.returncode == 0 and not info.stderr.strip() else None


class SilentListener:
    """A TCP port nobody should connect to: connected() says whether anyone did."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(4)
        self.port = self.socket.getsockname()[1]

    def connected(self):
        self.socket.setblocking(False)
        try:
            conn, _ = self.socket.accept()
            conn.close()
            return True
        except BlockingIOError:
            return False

    def close(self):
        self.socket.close()


class DialedModem(threading.Thread):
    """A Class 1 modem behind a TCP port that nobody answers through: each call (connection)
    answers its dial with the next of `results` (BUSY, NO ANSWER, ...). Records every command."""

    def __init__(self, results):
        super().__init__(daemon=True)
        self.results = list(results)
        self.commands, self.error = [], None
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.start()

    def run(self):
        try:
            self.listener.settimeout(120)
            for result in self.results:
                conn, _ = self.listener.accept()
                with conn:
                    conn.settimeout(60)
                    self.serve(conn, result)
        except OSError as e:
            self.error = e
        finally:
            self.listener.close()

    def serve(self, conn, result):
        pending = b""
        while True:
            end = pending.find(b"\r")
            if end < 0:
                data = conn.recv(4096)
                if not data:
                    return
                pending += data
                continue
            command, pending = pending[:end].strip(b"\n\x18").decode(errors="replace"), pending[end + 1:]
            self.commands.append(command)
            if command.upper() == "AT+FTM=?":
                conn.sendall(b"\r\n" + scriptedmodem.MODULATIONS + b"\r\n")
            answer = result if command.upper().startswith("ATD") else "OK"
            conn.sendall(b"\r\n" + answer.encode() + b"\r\n")

    def dials(self):
        return [c for c in self.commands if c.upper().startswith("ATD")]

    def finish(self, timeout_s=30):
        self.join(timeout_s)
        self.listener.close()


def receive_from_script(case, modem, outfile, extra=()):
    return case.faxbulk(["fax", "receive", "tcp:127.0.0.1:%d" % modem.port, case.windows_path(outfile),
                         "--timeout", "120"] + list(extra))


def case_output_refused(case, _line):
    """Each OUTFILE that cannot take a fax is refused with its reason and exit code 17 before
    the port opens: the modem's port sees no connection at all."""
    os.makedirs(case.path("folder"))
    with open(case.path("exists.tif"), "wb") as f:
        f.write(b"kept")
    with open(case.path("plain-file"), "wb") as f:
        f.write(b"x")
    cases = [
        (case.windows_path("missing\\rx.tif"), [], "does not exist"),
        (case.windows_path("folder"), [], "is a folder"),
        (case.windows_path("folder") + "\\", [], "names a folder, not a file"),
        ("", [], "the output file's name is empty"),
        ("Z:\\sys\\rx.tif", [], "no file can be created in the folder Z:\\sys\\"),   # a read-only file system
        (case.windows_path("plain-file\\rx.tif"), [], "does not exist"),
        (case.windows_path("exists.tif"), [], "exists (--overwrite replaces it)"),
    ]
    listener = SilentListener()
    try:
        for outfile, extra, reason in cases:
            run = case.faxbulk(["fax", "receive", "tcp:127.0.0.1:%d" % listener.port, outfile] + extra)
            check(run.returncode == 17, "%r: exit %d, not 17" % (outfile, run.returncode))
            check(reason in run.stderr and "no call was answered" in run.stderr,
                  "%r: the reason %r is not given: %s" % (outfile, reason, run.stderr))
            check(not listener.connected(), "%r: faxbulk opened the port although it refused the file" % outfile)
    finally:
        listener.close()
    with open(case.path("exists.tif"), "rb") as f:
        check(f.read() == b"kept", "the existing file was touched")


def case_overwrite(case, _line):
    """An existing OUTFILE is replaced with --overwrite, by the call's pages."""
    with open(case.path("rx.tif"), "wb") as f:
        f.write(b"old")
    modem = scriptedmodem.ScriptedModem(pages=2, lines=40)
    run = receive_from_script(case, modem, "rx.tif", ["--overwrite"])
    modem.finish()
    check(run.returncode == 0, "exit %d" % run.returncode)
    check(tiff_pages(case.path("rx.tif")) == 2, "rx.tif does not hold the two pages received")


def case_calls_number_on(case, _line):
    """--calls numbers on after the highest number already in the folder; nothing there is
    written over, also a file of another extension or stem is left alone."""
    existing = {"rx.001.tif": b"one", "rx.007.tif": b"seven", "rx.009.pbm": b"other", "rxa.012.tif": b"a"}
    for name, data in existing.items():
        with open(case.path(name), "wb") as f:
            f.write(data)
    modem = scriptedmodem.ScriptedModem(pages=1, lines=40, calls=2)
    run = receive_from_script(case, modem, "rx.tif", ["--calls", "2"])
    modem.finish()
    check(run.returncode == 0, "exit %d" % run.returncode)
    for name, data in existing.items():
        with open(case.path(name), "rb") as f:
            check(f.read() == data, "%s was written over" % name)
    for name in ("rx.008.tif", "rx.009.tif"):
        check(tiff_pages(case.path(name)) == 1, "%s does not hold its call's page" % name)
        check(name in run.stdout, "the summary does not name %s: %s" % (name, run.stdout))


def case_dial_strings(case, _line):
    """A number with anything a dial string may not hold is refused, naming the character,
    before the port opens; a good one goes to the modem as written, in one ATD command."""
    page = case.path("page.pbm")
    write_pbm(page, make_page(3, 50))
    refused = [("555\rATH", "character 4 of the number, CR (0x0D)"), ("555;1212", "';' (0x3B)"),
               ("", "the number is empty"), ("abc", "character 1 of the number, 'a' (0x61)"),
               ("5" * 41, "more than the 40"), ("555\n1212", "LF (0x0A)")]
    listener = SilentListener()
    try:
        for number, reason in refused:
            run = case.faxbulk(["fax", "send", "tcp:127.0.0.1:%d" % listener.port, number, page])
            check(run.returncode == 1, "%r: exit %d, not 1" % (number, run.returncode))
            check(reason in run.stderr and "nothing was dialled" in run.stderr,
                  "%r: the reason %r is not given: %s" % (number, reason, run.stderr))
            check(not listener.connected(), "%r: faxbulk opened the port for a number it refused" % number)
    finally:
        listener.close()
    taken = ["555-1212", "+1 555 0142", "9,,5551212W#12*", "T5551212", "P12"]
    modem = DialedModem(["NO CARRIER"] * len(taken))
    for number in taken:
        run = case.faxbulk(["fax", "send", "tcp:127.0.0.1:%d" % modem.port, number, page])
        check(run.returncode == 10, "%r: exit %d, not 10 (no answer)" % (number, run.returncode))
    modem.finish()
    check(modem.dials() == ["ATDT" + n for n in taken], "the dials were not the numbers: %s" % modem.dials())


def case_port_in_use(case, line):
    """A COM port that a fax receive holds is refused to a second receive, a send and a port
    command of other processes ("in use by another program", exit 3), and free again after."""
    page = case.path("page.pbm")
    write_pbm(page, make_page(5, 50))
    holder, seen = case.start_receiver(["fax", "receive", case.port, case.windows_path("held.tif")])
    try:
        others = [["fax", "receive", case.port, case.windows_path("second.tif")],
                  ["fax", "send", case.port, "5551212", page],
                  [case.port, "available"]]
        for args in others:
            run = case.faxbulk(args)
            check(run.returncode == 3, "%s: exit %d, not 3" % (args[:2], run.returncode))
            check("in use by another program" in run.stdout + run.stderr,
                  "%s: no word that the port is in use: %s%s" % (args[:2], run.stdout, run.stderr))
        check(holder.poll() is None, "the holder did not keep waiting for its call")
        holder.send_signal(signal.SIGINT)
        wait_exit(holder, 30, "the holding fax receive")
    finally:
        faxline.stop_pid(holder.pid)
    after = case.faxbulk([case.port, "send", "AT\\r", "read", "1000"])
    check(after.returncode == 0 and "OK" in after.stdout, "the port is not free after its holder ended")


def send_document(case, line, pages, height, extra=()):
    """faxbulk sends `pages` generated pages of `height` fine lines to efax; the run and efax's exit."""
    files = []
    for i in range(pages):
        files.append(case.path("page%d.pbm" % (i + 1)))
        write_pbm(files[-1], make_page(600 + i, height))
    efax = case.efax_receiver(line)
    try:
        run = case.faxbulk(["fax", "send", case.port, "5551212"] + files + ["--fine"] + list(extra), timeout=600)
        efax_code = wait_exit(efax, 60, "efax")
    finally:
        faxline.stop_pid(efax.pid)
    return run, efax_code


def case_document_defaults(case, line):
    """A document of full fine pages goes through with the defaults: no limit of the whole
    session cuts it, each page's own limit leaves it alone."""
    run, efax_code = send_document(case, line, 3, 2200)
    check(run.returncode == 0 and "3 of 3 pages confirmed" in run.stdout, "the document did not go: %s" % run.stdout)
    check(efax_code == 0, "efax exited %d" % efax_code)
    check("stopped:" not in run.stdout and "at our limit" not in run.stderr, "a limit of ours was named: %s" % run.stdout)


def case_timeout_named(case, line):
    """--timeout, shorter than the document: the call ends at it, and the summary says that our own
    limit ended it, not the remote; the pages confirmed before it are counted."""
    run, _ = send_document(case, line, 3, 2200, ["--timeout", "40"])
    check(run.returncode == 12, "exit %d, not 12" % run.returncode)
    check("stopped: our limit of 40 s for the whole session (--timeout) reached" in run.stdout,
          "the summary does not name our limit: %s" % run.stdout)
    check("no answer" not in run.stdout, "the summary blames the remote: %s" % run.stdout)
    check(re.search(r"[0-2] of 3 pages confirmed", run.stdout), "the pages before the limit are not counted")


def case_retries(case, _line):
    """--retries dials again after BUSY and NO ANSWER, after the wait, and never after another
    failure; --json FILE says how often it dialled."""
    page = case.path("page.pbm")
    write_pbm(page, make_page(9, 50))
    rows = [  # the modem's answers to each dial, --retries, the dials expected
        (["BUSY", "NO ANSWER", "BUSY"], 2, 3),
        (["BUSY", "NO ANSWER", "BUSY"], 1, 2),
        (["NO CARRIER", "BUSY"], 3, 1),
        (["NO DIALTONE", "BUSY"], 3, 1),
        (["BUSY"], 0, 1),
    ]
    for results, retries, dials in rows:
        modem = DialedModem(results[:dials])
        run = case.faxbulk(["fax", "send", "tcp:127.0.0.1:%d" % modem.port, "5551212", page, "--retries", str(retries),
                            "--retry-wait", "1", "--json", case.windows_path("result.json")])
        modem.finish()
        what = "%s with --retries %d" % (results, retries)
        check(run.returncode == 10, "%s: exit %d, not 10" % (what, run.returncode))
        check(len(modem.dials()) == dials, "%s: %d dials, not %d" % (what, len(modem.dials()), dials))
        check(run.stderr.count("dialling again in 1 s") == dials - 1, "%s: the redials were not told" % what)
        with open(case.path("result.json")) as f:
            result = json.loads(f.read())
        check(result["outcome"] == "no-answer" and result["exitCode"] == 10 and result["dials"] == dials and
              result["reason"].endswith(results[dials - 1]), "%s: the JSON result says %s" % (what, result))


def case_json_receive(case, _line):
    """--json -: stdout holds the result objects alone, one per call, the summaries go to stderr."""
    modem = scriptedmodem.ScriptedModem(pages=2, lines=40, calls=2)
    run = receive_from_script(case, modem, "rx.tif", ["--calls", "2", "--json", "-"])
    modem.finish()
    check(run.returncode == 0, "exit %d" % run.returncode)
    results = [json.loads(line) for line in run.stdout.splitlines()]
    check(len(results) == 2, "%d JSON lines on stdout, not 2: %s" % (len(results), run.stdout))
    for number, result in enumerate(results, 1):
        check(result["command"] == "receive" and result["call"] == number and result["outcome"] == "confirmed" and
              result["exitCode"] == 0 and result["pagesConfirmed"] == 2 and result["bitsPerSecond"] == 14400 and
              result["resolution"] == "fine" and result["coding"] == "MH" and result["waitSeconds"] >= 0 and
              result["file"].endswith("rx.%03d.tif" % number), "call %d: the JSON result says %s" % (number, result))
        check(tiff_pages(case.path("rx.%03d.tif" % number)) == 2, "rx.%03d.tif does not hold its pages" % number)
    check(run.stderr.count("2 of 2 pages confirmed") == 2, "the summaries did not go to stderr")


def case_storing_fails_once(case, _line):
    """A call whose page cannot be stored (a folder in the way of the file it is written to)
    ends that call, not the loop: the next call's file takes its page; the run's exit code is
    the failed call's."""
    os.makedirs(case.path("rx.001.tif.part"))
    modem = scriptedmodem.ScriptedModem(pages=1, lines=40, calls=2)
    run = receive_from_script(case, modem, "rx.tif", ["--calls", "2"])
    modem.finish()
    check(run.returncode == 6, "exit %d, not 6 (the first call's page could not be kept)" % run.returncode)
    check(re.search(r"call 1: 0 of \d+ pages confirmed.*could not be kept", run.stdout),
          "call 1 does not say its page could not be kept: %s" % run.stdout)
    check("call 2: 1 of 1 pages confirmed" in run.stdout, "the loop did not go on to call 2: %s" % run.stdout)
    check(tiff_pages(case.path("rx.002.tif")) == 1, "rx.002.tif does not hold call 2's page")


def case_calls_in_a_row(case, _line):
    """A sample of the benchmark's long loop: call after call with --resources, every file a
    one-page TIFF, the handles after the last call as many as after the fourth."""
    calls = 12
    modem = scriptedmodem.ScriptedModem(pages=1, lines=40, calls=calls)
    run = receive_from_script(case, modem, "rx.tif", ["--calls", "forever", "--resources"])
    modem.finish()
    check(run.returncode == 3, "exit %d, not 3 (the caller's port closed after its calls)" % run.returncode)
    check(run.stdout.count("1 of 1 pages confirmed") == calls, "not every call confirmed its page: %s" % run.stdout)
    bad = [n for n in range(1, calls + 1) if tiff_pages(case.path("rx.%03d.tif" % n)) != 1]
    check(not bad, "files that are no one-page TIFF: %s" % bad)
    handles = {int(c): int(h) for c, h in re.findall(r"after call (\d+): private bytes \d+, handles (\d+)", run.stderr)}
    check(4 in handles and calls in handles, "no --resources lines: %s" % run.stderr[-500:])
    check(max(handles[c] for c in handles if c >= 4) <= handles[4], "handles grew from call 4 on: %s" % handles)


def at_commands(records):
    """Every AT command the session sent, in order."""
    return [m.decode(errors="replace") for m in re.findall(rb"AT([^\r]*)\r", capturefile.stream(records, "T"))]


def check_clean_end(case, output, confirmed_line):
    """After the interrupt: exit 16, the summary with the reason and the pages confirmed before
    it, DCN and then ATH in the capture. The number of pages confirmed is returned."""
    summary = re.search(r"(\d+) of \d+ pages confirmed.*interrupted \(Ctrl-C\): DCN sent, hung up", output.text)
    check(summary is not None, "no summary naming the interrupt, the DCN and the hang-up: %s" % output.text)
    confirmed = int(summary.group(1))
    check(confirmed >= confirmed_line, "%d pages confirmed, though page %d was confirmed before Ctrl-C"
          % (confirmed, confirmed_line))
    records = capturefile.read_capture(case.path("session.cap"))
    dcns = [f for f in capturefile.frames(records, "T") if f[2] & 0xFE == DCN]
    check(dcns, "no DCN went to the modem")
    commands = at_commands(records)
    check(commands and commands[-1] == "H0", "the session did not end with ATH: %s" % commands[-6:])
    return confirmed


def source_tiffs(case, count, height):
    files = []
    for i in range(count):
        write_pbm(case.path("src%d.pbm" % (i + 1)), make_page(300 + i, height))
        tif = subprocess.run(["efix", "-i", "pbm", "-o", "tiffg3", case.path("src%d.pbm" % (i + 1))],
                             capture_output=True)
        check(tif.returncode == 0, "efix could not make the TIFF page")
        files.append(case.path("src%d.tif" % (i + 1)))
        with open(files[-1], "wb") as f:
            f.write(tif.stdout)
    return files


def interrupt_after(process, output, text, timeout_s):
    check(output.wait_for(text, timeout_s), "the session never got to %r: %s" % (text, output.text))
    process.send_signal(signal.SIGINT)
    return wait_exit(process, 60, "faxbulk after Ctrl-C")


def case_interrupt_receive(case, line):
    """Ctrl-C while efax sends page 3 of 5: the two pages confirmed stay in OUTFILE."""
    files = source_tiffs(case, PAGES, 600)
    receiver, seen = case.start_receiver(["fax", "receive", case.port, case.windows_path("received.tif"),
                                          "--capture", case.windows_path("session.cap")])
    output = OutputCollector(receiver.stderr)
    summary = OutputCollector(receiver.stdout)
    efax = case.efax(line.remote_tty, ["-l", "+1 555 0142", "-h", "", "-t", "5551212"] + files)
    try:
        code = interrupt_after(receiver, output, "page 2: ", 120)
        output.join(5)
        summary.join(5)
    finally:
        faxline.stop_pid(efax.pid)
        faxline.stop_pid(receiver.pid)
    output.text = seen + output.text + summary.text
    sys.stdout.write(output.text)
    check(code == EXIT_INTERRUPTED, "exit %d, not %d" % (code, EXIT_INTERRUPTED))
    confirmed = check_clean_end(case, output, 2)
    check(confirmed < PAGES, "every page came before the interrupt: the case proves nothing")
    efix_to_pbm(case.path("received.tif"), case.path("kept.%03d.pbm"))
    kept = len([n for n in os.listdir(case.folder) if n.startswith("kept.")])
    check(kept == confirmed, "received.tif holds %d pages, %d were confirmed" % (kept, confirmed))


def case_interrupt_send(case, line):
    """Ctrl-C while page 3 of 5 goes to efax: the summary counts the two confirmed, efax keeps them."""
    pages = []
    for i in range(PAGES):
        pages.append(case.path("page%d.pbm" % (i + 1)))
        write_pbm(pages[-1], make_page(400 + i, 600))
    efax = case.efax_receiver(line)
    env = dict(os.environ, TRELWIN_BUILD_DIR=case.build)
    sender = subprocess.Popen(case.faxbulk_args(["fax", "send", case.port, "5551212"] + pages +
                                                ["--fine", "--no-header", "--capture", case.windows_path("session.cap")]),
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
    output = OutputCollector(sender.stdout)
    try:
        code = interrupt_after(sender, output, "page 2/5 confirmed", 120)
        output.join(5)
        wait_exit(efax, 60, "efax")
    finally:
        faxline.stop_pid(efax.pid)
        faxline.stop_pid(sender.pid)
    sys.stdout.write(output.text + case.efax_log()[-800:])
    check(code == EXIT_INTERRUPTED, "exit %d, not %d" % (code, EXIT_INTERRUPTED))
    confirmed = check_clean_end(case, output, 2)
    check(confirmed < PAGES, "every page went before the interrupt: the case proves nothing")
    stored = len([n for n in os.listdir(case.folder) if re.match(r"rx\.\d{3}$", n)])
    check(stored >= confirmed, "efax stored %d pages, faxbulk counted %d confirmed" % (stored, confirmed))


def case_interrupt_port_command(case, _line):
    """Ctrl-C in a port command's read: the port is closed in order, exit 16, no success."""
    env = dict(os.environ, TRELWIN_BUILD_DIR=case.build)
    reader = subprocess.Popen(case.faxbulk_args(["loop", "read", "60000"]), stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, env=env)
    output = OutputCollector(reader.stdout)
    try:
        code = interrupt_after(reader, output, "open loop: ok", 30)
        output.join(5)
    finally:
        faxline.stop_pid(reader.pid)
    sys.stdout.write(output.text)
    check(code == EXIT_INTERRUPTED, "exit %d, not %d" % (code, EXIT_INTERRUPTED))
    check("interrupted (Ctrl-C)" in output.text and "close: ok" in output.text,
          "the read did not say it was interrupted and close the port: %s" % output.text)


CASES = {
    "output_refused": case_output_refused,
    "overwrite": case_overwrite,
    "calls_number_on": case_calls_number_on,
    "interrupt_receive": case_interrupt_receive,
    "interrupt_send": case_interrupt_send,
    "interrupt_port_command": case_interrupt_port_command,
    "dial_strings": case_dial_strings,
    "port_in_use": case_port_in_use,
    "document_defaults": case_document_defaults,
    "timeout_named": case_timeout_named,
    "retries": case_retries,
    "json_receive": case_json_receive,
    "calls_in_a_row": case_calls_in_a_row,
    "storing_fails_once": case_storing_fails_once,
}
ON_A_LINE = {"interrupt_receive", "interrupt_send", "port_in_use", "document_defaults", "timeout_named"}


def run_case(case, name):
    if name not in ON_A_LINE:
        CASES[name](case, None)
        return
    with faxline.FaxLine(case.build, name, case.com) as line:
        CASES[name](case, line)


def main():
    return session_script_main("fax_operator_test.py", CASES, ["tiffinfo", "iaxmodem", "efax", "efix"], run_case)


if __name__ == "__main__":
    sys.exit(main())
