#!/usr/bin/env python3
"""SIP calls between the device library's call control (sip_line.exe under Wine, over Winsock)
and SIPp playing the far user agent from a scenario of scenarios/, both on free ports of
127.0.0.1. SIPp's exit status says whether the far end saw what its scenario asks for (its
checks of the offer, the digest credentials, the ACK, BYE and CANCEL); the line's report says
what the call came to.

    sip_call_test.py CASE BUILD_DIR
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fax"))
from faxline import children_of, free_udp_port, stop_pid  # noqa: E402,F401

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
WINE_RUN = os.path.join(SOURCE, "tests", "support", "wine-run")
CALL_S = 60  # every case ends well within this, or it fails


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def stop(process):
    """Ends a process started here, by its pid, if it is still running."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Sipp:
    """One SIPp process playing scenario; answering on port, or calling target."""

    def __init__(self, work, scenario, port, media_port, target=None, t38_port=None, service="5551212"):
        self.log = os.path.join(work, "sipp-%s.log" % scenario)
        args = ["sipp", "-sf", os.path.join(HERE, "scenarios", scenario + ".xml"), "-i", "127.0.0.1", "-p", str(port),
                "-mp", str(media_port), "-m", "1", "-nostdin", "-timeout", "%ds" % CALL_S, "-timeout_error",
                "-trace_err", "-error_file", os.path.join(work, "sipp-errors.log"), "-s", service,
                # The UDPTL port its descriptions name: its own media port, or a T.38 peer's.
                "-key", "t38port", str(t38_port or media_port)]
        if target:
            args.append(target)
        self.out = open(self.log, "wb")
        self.process = subprocess.Popen(args, cwd=work, stdout=self.out, stderr=subprocess.STDOUT)

    def wait(self):
        try:
            return self.process.wait(CALL_S + 10)
        finally:
            stop(self.process)
            self.out.close()

    def errors(self, work):
        path = os.path.join(work, "sipp-errors.log")
        return open(path, errors="replace").read()[-3000:] if os.path.exists(path) else ""


class Line:
    """sip_line.exe: the call control under Wine, its report read line by line."""

    def __init__(self, build, args):
        exe = os.path.join(build, "bin", "sip_line.exe")
        self.process = subprocess.Popen([WINE_RUN, exe] + args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True)
        self.lines = []

    def first(self):
        line = self.process.stdout.readline().strip()
        self.lines.append(line)
        return line

    def until(self, wanted):
        """Reads the report up to the line wanted (False when the program ended first)."""
        while True:
            line = self.first()
            if line == wanted:
                return True
            if not line and self.process.poll() is not None:
                return False

    def report(self):
        try:
            out, _ = self.process.communicate(timeout=CALL_S + 10)
        finally:
            stop(self.process)
        self.lines += out.splitlines()
        return self.lines

    def value(self, key):
        for line in self.lines:
            if line == key or line.startswith(key + " "):
                return line[len(key):].strip()
        return None


class FaxBulk(Line):
    """faxbulk.exe's port commands through the DLL and the reference device library."""

    def __init__(self, build, port, commands):
        exe = os.path.join(build, "bin", "reference", "faxbulk.exe")
        self.process = subprocess.Popen([WINE_RUN, exe, port] + commands, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True)
        self.lines = []


# CASE: (role of the line, SIPp scenario, the line's options, what the report must say)
T38_TERMS = {"version": "0", "bitrate": "14400", "rate": "transferredTCF", "correction": "redundancy",
             "datagram": "320"}
CASES = {
    "dial_answered": ("dial", "answer_t38", [], dict(T38_TERMS, result="CONNECTED", ended="here")),
    "dial_far_end_hangs_up": ("dial", "answer_t38_then_bye", ["--hold", "5000"],
                              dict(T38_TERMS, result="CONNECTED", ended="far")),
    "dial_busy": ("dial", "busy", [], {"result": "BUSY"}),
    "dial_no_answer": ("dial", "ring_no_answer", ["--ring", "2"], {"result": "NO ANSWER"}),
    "dial_digest": ("dial", "digest", ["--password", "secret"], dict(T38_TERMS, result="CONNECTED", ended="here")),
    "answer_incoming": ("answer", "call_t38", ["--hold", "5000"], dict(T38_TERMS, ring="", result="CONNECTED",
                                                                        ended="far")),
    "answer_reinvite": ("answer", "call_reinvite", ["--hold", "8000"], {"ring": "", "result": "CONNECTED",
                                                                         "ended": "far"}),
    "answer_audio_refused": ("answer", "call_audio_only", ["--wait", "4000"], {"ring": "none"}),
    # Through kamailio: the line registers (digest challenged) and is called at its Contact;
    # the line calls through the proxy (proxy credentials challenged), record-routed.
    "kamailio_answer": ("answer", "call_t38_routed", ["--hold", "5000", "--register", "60", "--password", "secret"],
                        dict(T38_TERMS, registered="yes", ring="", result="CONNECTED", ended="far")),
    "kamailio_dial": ("dial", "answer_t38", ["--register", "60", "--password", "secret"],
                      dict(T38_TERMS, registered="yes", result="CONNECTED", ended="here")),
    # Through the DLL: faxbulk dials on a t38:sip: port and lets the port go without a hang-up;
    # the far end still gets its BYE.
    "dll_dial_then_close": ("faxbulk", "answer_t38", [], {}),
    "answer_cancelled": ("answer", "call_cancelled", ["--answer-after", "5000"], {"ring": "", "result": "NO CARRIER"}),
}


def run(case, build):
    role, scenario, options, expected = CASES[case]
    os.makedirs(os.path.join(build, "sip-tests"), exist_ok=True)
    work = tempfile.mkdtemp(prefix="%s-" % case, dir=os.path.join(build, "sip-tests"))
    sipp_port, line_port = free_udp_port(), free_udp_port()
    sipp_media, line_media = free_udp_port(), free_udp_port()
    proxy = None
    if case.startswith("kamailio_"):
        import kamailio
        proxy = kamailio.Kamailio(work, "fax", "secret", far_port=sipp_port).start()
    server = proxy.port if proxy else sipp_port
    common = ["--server", "127.0.0.1:%d" % server, "--local", str(line_port), "--media", str(line_media)] + options
    try:
        if role == "faxbulk":
            sipp = Sipp(work, scenario, sipp_port, sipp_media)
            line = FaxBulk(build, "t38:sip:fax@127.0.0.1:%d,local=%d,media=%d" % (server, line_port, line_media),
                           ["send", "ATD5551212\r", "read", "3000"])
        elif role == "dial":
            sipp = Sipp(work, scenario, sipp_port, sipp_media)
            line = Line(build, common + ["dial", "5551212"])
        else:
            line = Line(build, common + ["answer"])
            check(line.first().startswith("local "), "the line did not open its socket: %s" % line.lines)
            if proxy:
                check(line.until("registered yes"), "the line did not register: %s" % line.lines)
            # Through the proxy the call is to the line's registered user.
            sipp = Sipp(work, scenario, sipp_port, sipp_media, target="127.0.0.1:%d" % (server if proxy else line_port),
                        service="fax" if proxy else "5551212")
        report = line.report()
        status = sipp.wait()
    finally:
        if proxy:
            proxy.stop()
    print("\n".join(report))
    print("sipp exit status %d" % status)
    check(status == 0, "SIPp's scenario %s failed (exit %d): %s\n%s" % (
        scenario, status, open(sipp.log, errors="replace").read()[-2000:], sipp.errors(work)))
    for key, value in expected.items():
        check(line.value(key) == value, "%s: %r, not %r (report: %s)" % (key, line.value(key), value, report))
    if scenario == "call_reinvite":
        # The re-INVITE moved the T.38 stream two ports up ([media_port+2]); the call follows it.
        check(line.value("moved") == "127.0.0.1:%d" % (sipp_media + 2), "the move was not followed: %s" % report)
    if expected.get("result") == "CONNECTED":
        # The answer's UDPTL address, as SIPp's description named it.
        remote = line.value("remote") if role == "dial" or scenario == "call_t38" else None
        if remote is not None:
            check(remote == "127.0.0.1:%d" % sipp_media, "remote %s, not SIPp's media port %d" % (remote, sipp_media))


def main():
    case, build = sys.argv[1], sys.argv[2]
    try:
        run(case, build)
    except Failure as failure:
        print("FAILED: %s" % failure)
        sys.exit(1)
    print("passed: %s" % case)


if __name__ == "__main__":
    main()
