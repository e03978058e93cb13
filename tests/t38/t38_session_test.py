#!/usr/bin/env python3
"""Fax sessions over a T.38 line: faxbulk.exe under Wine, through trelwinfax32.dll and the
reference device library's t38:udp: device, against t38peer (spandsp's T.38 terminal) on
127.0.0.1. Pages are compared as bitmaps, libtiff decoding the TIFF files, never as bytes;
the coding and error correction each side reports are checked against the case.

    t38_session_test.py CASE BUILD_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fax"))
sys.path.insert(0, HERE)
import fax_session_test as sessions  # noqa: E402
import t38line  # noqa: E402

check = sessions.check
SESSION_S = 150
# spandsp's numbers of the codings (t4_rx.h, T4_COMPRESSION_ITU_...).
SPANDSP_CODING = {"mh": 1, "mr": 2, "mmr": 3}


class Case:
    def __init__(self, name, build):
        self.name, self.build = name, build
        self.folder = os.path.join(build, "t38-tests", name)
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        self.reference = os.path.join(build, "bin", "reference")

    def path(self, name):
        return os.path.join(self.folder, name)

    def windows_path(self, name):
        return "Z:" + self.path(name).replace("/", "\\")

    def faxbulk_args(self, args):
        return [os.path.join(sessions.SOURCE, "tests", "support", "wine-run"),
                os.path.join(self.reference, "faxbulk.exe")] + args

    def start_receiver(self, port_name, tiff):
        """faxbulk fax receive on port_name into tiff, started (not waited for); what it says goes
        to receiver.out in the case's folder (a pipe could be held open by what Wine starts)."""
        with open(self.path("receiver.out"), "w") as out:
            receiver = subprocess.Popen(self.faxbulk_args(["fax", "receive", port_name, tiff,
                                                           "--capture", self.windows_path("session.cap")]),
                                        stdout=out, stderr=subprocess.STDOUT,
                                        env=dict(os.environ, TRELWIN_BUILD_DIR=self.build))
        # The line is listened on once faxbulk waits; a caller that starts sooner is not heard.
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and receiver.poll() is None:
            with open(self.path("receiver.out")) as f:
                if "waiting for a call" in f.read():
                    return receiver
            time.sleep(0.1)
        t38line.faxline.stop_pid(receiver.pid)
        raise sessions.Failure("faxbulk fax receive never waited for a call")

    def wait_receiver(self, receiver):
        """The receiver's end, what it said written to our output."""
        receiver.wait(timeout=SESSION_S)
        with open(self.path("receiver.out")) as f:
            sys.stdout.write(f.read())

    def faxbulk(self, args, timeout=SESSION_S):
        env = dict(os.environ, TRELWIN_BUILD_DIR=self.build)
        run = subprocess.run(self.faxbulk_args(args), capture_output=True, text=True, env=env, timeout=timeout)
        sys.stdout.write("$ faxbulk %s\n%s%s(exit %d)\n" % (" ".join(args), run.stdout, run.stderr, run.returncode))
        return run


def tiff_to_pbm(tiff, pbm):
    with open(pbm, "wb") as out:
        run = subprocess.run(["tifftopnm", tiff], stdout=out, stderr=subprocess.PIPE, text=True)
    check(run.returncode == 0, "tifftopnm could not read %s: %s" % (tiff, run.stderr))


def pbm_to_tiff(pbm, tiff):
    with open(tiff, "wb") as out:
        run = subprocess.run(["efix", "-i", "pbm", "-o", "tiffg3", pbm], stdout=out, stderr=subprocess.PIPE)
    check(run.returncode == 0, "efix could not make %s" % tiff)


def peer_report(peer, what):
    report = peer.wait(30)
    check(report is not None, "%s: t38peer gave no report (%s)" % (what, peer.lines()))
    print("t38peer: %s" % report)
    return report


class Loss:
    """What lies between faxbulk and t38peer: the share of datagrams dropped each way, the
    secondary IFPs both ends send, and whether a damaged or refused page is allowed (a line
    with loss and no redundancy: the page is identical or refused, never confirmed damaged)."""

    def __init__(self, drop=0, redundancy=3, may_refuse=False, seed=1, unpaced=False):
        self.drop, self.redundancy, self.may_refuse, self.seed = drop, redundancy, may_refuse, seed
        self.unpaced = unpaced  # both ends send as fast as they can

    def port_option(self, case):
        """The device's options for this line; the line's capture last."""
        return ",redundancy=%d%s,capture=%s" % (self.redundancy, ",pace=0" if self.unpaced else "",
                                               case.windows_path("line.t38"))


CLEAN = Loss()


def judge(case, run_ok, report, rows, pbm, tiff, ecm, coding, loss, what):
    """The session's outcome: identical, or (where the line allows it) refused by both."""
    confirmed = report["ok"] and report["pages"] == 1
    if loss.may_refuse and not (run_ok and confirmed):
        check(not confirmed or not os.path.exists(tiff), "%s: a page confirmed by one side only" % what)
        print("refused on a lossy line: %s" % report["status"])
        return
    check(run_ok, "%s: faxbulk failed" % what)
    check(confirmed, "%s: t38peer reports %s" % (what, report))
    check(bool(report["ecm"]) == ecm, "error correction %s, the case asks %s" % (report["ecm"], ecm))
    if coding:
        check(report["encoding"] == SPANDSP_CODING[coding], "the page went in spandsp coding %d, not %s"
              % (report["encoding"], coding))
    tiff_to_pbm(tiff, pbm)
    sessions.same_bitmap(rows, pbm, what)
    if loss.drop:
        print("datagrams dropped by t38peer: %d in, %d out; it recovered %d from redundancy, lost %d"
              % (report["dropped_in"], report["dropped_out"], report["recovered"], report["lost"]))
    check_line_capture(case, loss, report)


def check_line_capture(case, loss, report):
    """show-capture reads the device's capture of the line: a line per IFP packet, and a summary
    whose counts are those lines'; with datagrams dropped by the peer, redundancy recovered some."""
    if not os.path.exists(case.path("line.t38")):
        return  # a call set up by SIP: the line's options are the call's
    shown = case.faxbulk(["show-capture", case.windows_path("line.t38")])
    check(shown.returncode == 0, "show-capture could not read the line's capture")
    lines = shown.stdout.splitlines()
    summary = [l for l in lines if "T.38 line (version" in l]
    check(len(summary) == 1, "show-capture gave no summary of the line")
    numbers = re.search(r"(\d+) IFP packets sent, (\d+) received, (\d+) of them recovered from redundancy, (\d+) lost",
                        summary[0])
    check(numbers is not None, "the line's summary: %s" % summary[0])
    sent, received, recovered, lost = (int(n) for n in numbers.groups())
    check(sent == sum(1 for l in lines if "  T  UDPTL " in l), "the summary's sent count is not the lines'")
    check(received == sum(1 for l in lines if "  R  UDPTL " in l), "the summary's received count is not the lines'")
    check(recovered == sum(1 for l in lines if "recovered from a later datagram" in l), "recovered count differs")
    if loss.drop and loss.redundancy and report["dropped_out"] >= 5:
        check(recovered > 0, "the peer dropped %d datagrams, redundancy recovered none" % report["dropped_out"])


def send_case(case, coding, ecm, loss=CLEAN, height=300, line=None):
    """faxbulk sends a page in `coding` (with or without ECM) to t38peer answering; `line`, when
    given, sets up the call (its port_name(peer), started before the dial and stopped after)."""
    rows = sessions.make_page(len(case.name), height)
    sessions.write_pbm(case.path("page.pbm"), rows)
    with t38line.T38Peer(case.build, case.folder, receive=case.path("received.tif"), ecm=ecm, drop=loss.drop,
                         redundancy=loss.redundancy, seed=loss.seed, unpaced=loss.unpaced) as peer:
        if line:
            line.start(peer)
        port_name = line.port_name(peer) if line else peer.port_name(loss.port_option(case))
        run = case.faxbulk(["fax", "send", port_name, "5551212", case.path("page.pbm"), "--no-header", "--coding", coding,
                            "--ecm", "on" if ecm else "off", "--capture", case.windows_path("session.cap")])
        report = peer_report(peer, "receiving")
        if line:
            line.stop()
    judge(case, run.returncode == 0, report, rows, case.path("received.pbm"), case.path("received.tif"), ecm, coding,
          loss, "the page t38peer received")


def receive_case(case, ecm, loss=CLEAN, height=300, line=None):
    """t38peer calls and sends a page; faxbulk receives it (`line` as for send_case, started
    once faxbulk waits)."""
    rows = sessions.make_page(len(case.name) + 7, height)
    sessions.write_pbm(case.path("page.pbm"), rows)
    pbm_to_tiff(case.path("page.pbm"), case.path("page.tif"))
    peer = t38line.T38Peer(case.build, case.folder, send=case.path("page.tif"), calling=True, ecm=ecm, drop=loss.drop,
                           redundancy=loss.redundancy, seed=loss.seed)
    port_name = line.port_name(peer) if line else peer.port_name(loss.port_option(case))
    receiver = case.start_receiver(port_name, case.windows_path("got.tif"))
    try:
        with peer:
            if line:
                line.start(peer)
            case.wait_receiver(receiver)
            report = peer_report(peer, "sending")
            if line:
                line.stop()
    finally:
        if receiver.poll() is None:
            t38line.faxline.stop_pid(receiver.pid)
    # efix writes white lines ahead of the image; the inked rows are compared.
    judge(case, receiver.returncode == 0, report, rows, case.path("got.pbm"), case.path("got.tif"), ecm, None, loss,
          "the page faxbulk received")


def efax_through_t31_case(case, height=300):
    """efax dials out on spandsp's t31 modem (a pty of t38peer's, its line T.38) and sends a page
    without ECM; faxbulk receives it on the t38:udp: device."""
    rows = sessions.make_page(len(case.name) + 11, height)
    sessions.write_pbm(case.path("page.pbm"), rows)
    pbm_to_tiff(case.path("page.pbm"), case.path("page.tif"))
    # A short path: the link's name goes to efax, which locks by it.
    link = os.path.join("/tmp", "t38-%d" % os.getpid())
    peer = t38line.T38Peer(case.build, case.folder, t31=link)
    receiver = case.start_receiver(peer.port_name(), case.windows_path("got.tif"))
    try:
        with peer:
            efax = subprocess.run(["efax", "-d", link, "-o1", "-h", "", "-t", "5551212", case.path("page.tif")],
                                  capture_output=True, text=True, timeout=SESSION_S)
            sys.stdout.write(efax.stdout + efax.stderr)
            case.wait_receiver(receiver)
            peer_report(peer, "the t31 modem")
    finally:
        if receiver.poll() is None:
            t38line.faxline.stop_pid(receiver.pid)
    check(efax.returncode == 0, "efax exited %d" % efax.returncode)
    check(receiver.returncode == 0, "faxbulk fax receive exited %d" % receiver.returncode)
    tiff_to_pbm(case.path("got.tif"), case.path("got.pbm"))
    # efax sends 20 white lines ahead of the image; the inked rows are compared.
    sessions.same_bitmap(rows, case.path("got.pbm"), "the page faxbulk received from efax")


CASES = {
    "send_mh": lambda case: send_case(case, "mh", ecm=False),
    "send_mr": lambda case: send_case(case, "mr", ecm=False),
    "send_mmr_ecm": lambda case: send_case(case, "mmr", ecm=True),
    "send_mr_ecm": lambda case: send_case(case, "mr", ecm=True),
    "receive_plain": lambda case: receive_case(case, ecm=False),
    "send_unpaced": lambda case: send_case(case, "mmr", ecm=True, loss=Loss(unpaced=True)),
    "efax_sends_through_t31": efax_through_t31_case,
    "receive_ecm": lambda case: receive_case(case, ecm=True),
    "send_loss_5_redundancy": lambda case: send_case(case, "mr", ecm=False, loss=Loss(drop=5)),
    "send_loss_10_redundancy": lambda case: send_case(case, "mr", ecm=False, loss=Loss(drop=10, seed=7)),
    "receive_loss_10_redundancy": lambda case: receive_case(case, ecm=False, loss=Loss(drop=10, seed=3)),
    "send_loss_10_ecm_alone": lambda case: send_case(case, "mmr", ecm=True,
                                                     loss=Loss(drop=10, redundancy=0, may_refuse=True, seed=5)),
    "receive_loss_5_ecm_alone": lambda case: receive_case(case, ecm=True,
                                                          loss=Loss(drop=5, redundancy=0, may_refuse=True, seed=9)),
}


def run(cases, name, build, prefix=""):
    """Runs case name of cases in a folder of its own (prefix + name); the exit status."""
    if name not in cases:
        print("unknown case %s (cases: %s)" % (name, ", ".join(sorted(cases))))
        return 2
    try:
        cases[name](Case(prefix + name, build))
    except sessions.Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    print("ok")
    return 0


def main():
    return run(CASES, sys.argv[1], sys.argv[2])


if __name__ == "__main__":
    sys.exit(main())
