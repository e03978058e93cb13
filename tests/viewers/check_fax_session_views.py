"""The viewers on a real fax session: faxbulk sends two pages through the DLL (logging on,
with the counter column) over the fax tests' iaxmodem pair to efax, with --capture. Then
show-capture names the exchange in order, its page opens in headless Chromium, and
show-log LOG --capture CAP --html puts the modem lane beside the calls on one axis.
   check_fax_session_views.py <build folder> <COM number>"""
import os
import shutil
import sys

from viewer_support import (SOURCE, Build, Failures, body_attribute, chromium, console_messages, embedded_json,
                            screenshot_colours, windows_path)

sys.path.insert(0, os.path.join(SOURCE, "tests", "fax"))
import fax_session_test  # noqa: E402  (the fax tests' line, pages and efax receiver)
import faxline  # noqa: E402

# The exchange of a two-page send, in the order the capture must name it.
EXCHANGE = ["DIS", "DCS", "TCF", "CFR", "page 1", "MPS", "MCF", "page 2", "EOP", "MCF", "DCN"]
DATA_COLOUR = bytes((0x43, 0xA0, 0x47))  # the page's TCF and page bars
LOG_OPTIONS = "date,time,counter,pid,tid,indent,duration"
PROGRAM = "viewer_fax_logged.exe"


def in_order(wanted, names):
    """True when wanted appears in names in this order (other names may stand between)."""
    at = 0
    for name in names:
        if at < len(wanted) and name == wanted[at]:
            at += 1
    return at == len(wanted)


def send_logged_session(build, case, line):
    shutil.copy(os.path.join(build.reference, "faxbulk.exe"), os.path.join(build.reference, PROGRAM))
    try:
        on = build.faxbulk("log", "on", PROGRAM, "--file", case.windows_path("bulk.log"), "--options", LOG_OPTIONS,
                           "--categories", "entry,exit,ip,error,header")
        if on.returncode != 0:
            raise RuntimeError("faxbulk log on failed")
        fax_session_test.send_pages(case, line, 2, True, seed=31, exe=PROGRAM)
    finally:
        build.faxbulk("log", "off", PROGRAM)
        os.remove(os.path.join(build.reference, PROGRAM))


def check_page(build, case, page, failures, what):
    dom, stderr = chromium(build, case.folder, page, ["--dump-dom"])
    failures.check(not console_messages(stderr), "%s: console messages %s" % (what, console_messages(stderr)[:3]))
    ready = body_attribute(dom, "data-ready-ms")
    failures.check(ready is not None and ready.isdigit(), "%s: data-ready-ms %r" % (what, ready))
    shot = os.path.join(case.folder, what + ".png")
    chromium(build, case.folder, page, ["--screenshot=" + shot], window="1400,300")
    failures.check(DATA_COLOUR in screenshot_colours(shot), "%s: the screenshot shows the page data" % what)
    return embedded_json(dom, "calls") or [], shot


def main():
    build = Build(sys.argv[1])
    failures = Failures()
    case = fax_session_test.Case("viewer_session_views", build.folder, int(sys.argv[2]))
    with faxline.FaxLine(build.folder, "viewer_session_views", case.com) as line:
        send_logged_session(build, case, line)
    capture, log = case.windows_path("session.cap"), case.windows_path("bulk.log")

    run = build.faxbulk("show-capture", capture, "--html", case.windows_path("capture.html"))
    text = run.stdout.decode(errors="replace")
    print(text)
    # Each line: seconds, direction, then the event ("DCS (final, X=1): ...", "page 1: ...").
    names = [line.split(None, 2)[2].split(" (")[0].split(":")[0] for line in text.splitlines()]
    failures.check(run.returncode == 0 and in_order(EXCHANGE, names), "the exchange in order: %s" % names)
    failures.check(any("DCS" in l and "bit/s" in l and "width" in l for l in text.splitlines()), "DCS fields spelled")
    failures.check(any("page 1:" in l and "lines" in l and "bit/s" in l for l in text.splitlines()), "pages summarised")
    rows, shot = check_page(build, case, case.path("capture.html"), failures, "fax-session-capture")
    failures.check(any(r["type"] == "frame" for r in rows), "frames in the page")
    # The pictures go where the other viewer tests leave theirs, whichever test runs first.
    pictures = os.path.join(build.folder, "viewer-tests")
    os.makedirs(pictures, exist_ok=True)
    shutil.copyfile(shot, os.path.join(pictures, "fax-session-capture.png"))

    run = build.faxbulk("show-log", log, "--capture", capture, "--html", case.windows_path("both.html"))
    failures.check(run.returncode == 0, "show-log --capture: exit %d %s" % (run.returncode, run.stderr[-300:]))
    rows, shot = check_page(build, case, case.path("both.html"), failures, "fax-session-with-log")
    calls = [r for r in rows if r["type"] == "call"]
    modem = [r for r in rows if r["lane"] == "modem"]
    failures.check(calls and modem, "calls and the modem lane in one page")
    if calls and modem:
        first, last = min(r["start"] for r in calls), max(r["start"] + r["dur"] for r in calls)
        failures.check(all(first <= r["start"] <= last for r in modem),
                       "the modem's events fall inside the session's calls on one axis")
    shutil.copyfile(shot, os.path.join(pictures, "fax-session-with-log.png"))
    failures.finish("fax session views")


if __name__ == "__main__":
    main()
