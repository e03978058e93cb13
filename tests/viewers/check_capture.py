"""show-capture on captures that are broken or no captures at all: what can be read is shown,
then a clear message and exit code 6; never a hang or a crash.
   check_capture.py <build folder>"""
import os
import struct
import sys

from capture_files import MAGIC, command_exchange, record
from viewer_support import Build, Failures, case_path, windows_path

EXIT_FILE = 6
HANG_LIMIT_S = 60


def cases():
    """(name, bytes or None for a name that is no file, exit code, words on stderr, lines on stdout)."""
    whole = command_exchange()
    return [
        ("whole.cap", whole, 0, None, 4),
        ("magic-only.cap", MAGIC, 0, None, 0),
        ("cut-in-header.cap", whole[:len(whole) - 6 - 13 + 5], EXIT_FILE, "inside the header of record 4", 3),
        ("cut-in-data.cap", whole[:-2], EXIT_FILE, "inside record 4 (4 of 6 bytes)", 3),
        ("no-direction.cap", whole + struct.pack("<Q", 1) + b"X" + struct.pack("<I", 0), EXIT_FILE,
         "no direction", 4),
        ("huge-length.cap", whole + struct.pack("<Q", 1) + b"R" + struct.pack("<I", 0xFFFFFFF0), EXIT_FILE,
         "claims 4294967280 bytes", 4),
        ("not-a-capture.cap", "(->) KavrelFax::OpenBulk\r\n".encode("utf-16-le") * 20, EXIT_FILE,
         "not a fax session capture", 0),
        ("empty.cap", b"", EXIT_FILE, "not a fax session capture", 0),
        ("NUL", None, EXIT_FILE, "names a device", 0),
        ("COM3.cap", None, EXIT_FILE, "names a device", 0),
        ("Z:\\no\\such\\file.cap", None, EXIT_FILE, "cannot open", 0),
    ]


def main():
    build = Build(sys.argv[1])
    failures = Failures()
    scratch = build.scratch("capture-bad-input")
    for number, (name, content, code, words, lines) in enumerate(cases()):
        path = case_path(scratch, name, content)
        page = os.path.join(scratch, "case-%d.html" % number)
        run = build.faxbulk("show-capture", path, "--html", windows_path(page), timeout=HANG_LIMIT_S)
        message = run.stderr.decode(errors="replace")
        shown = run.stdout.decode(errors="replace").splitlines()
        failures.check(run.returncode == code and (words is None or words in message) and len(shown) == lines,
                       "%s: exit %d, %d lines, %r" % (name, run.returncode, len(shown), message))
        if content is None:
            failures.check(not os.path.exists(page), "%s: no page made for a file that cannot be read" % name)
    failures.check(any("AT+FCLASS=1" in line for line in shown_of(build, scratch)), "commands shown as text")
    check_result_in_place_of_frame(build, scratch, failures)
    failures.finish("capture bad input")


def check_result_in_place_of_frame(build, scratch, failures):
    """The carrier lost after CONNECT, before any frame octet: NO CARRIER is a result, and the
    frame of the next AT+FRH=3 is read alone."""
    start = 7_000_000_000
    capture = MAGIC + b"".join([
        record(start, b"T", b"AT+FRH=3\r"),
        record(start + 300_000, b"R", b"\r\nCONNECT\r\n"),
        record(start + 1_360_000, b"R", b"\r\nNO CARRIER\r\n"),
        record(start + 1_360_200, b"T", b"AT+FRH=3\r"),
        record(start + 4_600_000, b"R", b"\r\nCONNECT\r\n"),
        record(start + 5_600_000, b"R", b"\xff\x13\xfb\x9a\xf6\x10\x03\r\nOK\r\n"),
    ])
    run = build.faxbulk("show-capture", case_path(scratch, "carrier-lost.cap", capture), timeout=HANG_LIMIT_S)
    shown = run.stdout.decode(errors="replace").splitlines()
    failures.check(run.returncode == 0 and any(line.split()[1:] == ["R", "NO", "CARRIER"] for line in shown)
                   and any("DCN" in line for line in shown) and not any("not a T.30 frame" in line for line in shown),
                   "a result in place of a frame: %r" % shown)


def shown_of(build, scratch):
    run = build.faxbulk("show-capture", windows_path(os.path.join(scratch, "whole.cap")), timeout=HANG_LIMIT_S)
    return run.stdout.decode(errors="replace").splitlines()


if __name__ == "__main__":
    main()
