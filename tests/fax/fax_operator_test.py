#!/usr/bin/env python3
"""What an operator meets with faxbulk.exe under Wine through trelwinfax32.dll: output files
checked before a call is answered and never written over, numbered calls that go on after the
files already there. Callers are scripted modems behind tcp: (scriptedmodem.py).

    fax_operator_test.py CASE BUILD_DIR COM_NUMBER
"""
import os
import socket
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scriptedmodem  # noqa: E402
from fax_session_test import check, session_script_main  # noqa: E402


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


CASES = {
    "output_refused": case_output_refused,
    "overwrite": case_overwrite,
    "calls_number_on": case_calls_number_on,
}


def run_case(case, name):
    CASES[name](case, None)


def main():
    return session_script_main("fax_operator_test.py", CASES, ["tiffinfo"], run_case)


if __name__ == "__main__":
    sys.exit(main())
