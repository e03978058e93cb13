"""The far end of a T.38 line for the tests: t38peer (a spandsp T.38 terminal with UDPTL of its
own, built natively from tests/t38/t38peer.c) on two free UDP ports of 127.0.0.1, started with
its configuration in the case's folder and stopped by the pid it was started with."""
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fax"))
import faxline  # noqa: E402


class T38Peer:
    """t38peer sending (`send`, a TIFF) or receiving (`receive`, a TIFF to write), calling or
    answering, with the given redundancy, ECM, T.38 version, drop rate and seed; or (`t31`, the
    path of a pty link to make) spandsp's Class 1 modem on a pty, its line T.38."""

    def __init__(self, build, folder, send=None, receive=None, calling=False, ecm=True, redundancy=3, version=0,
                 drop=0, seed=1, timeout_s=200, t31=None, unpaced=False):
        self.program = os.path.join(build, "bin", "native", "t38peer")
        if not os.path.exists(self.program):
            raise RuntimeError("t38peer is not built: %s" % self.program)
        self.folder = folder
        self.local = faxline.free_udp_port()     # the peer's own port
        self.remote = faxline.free_udp_port()    # the device's port
        args = [self.program, "--local", str(self.local), "--remote", str(self.remote), "--ecm", "1" if ecm else "0",
                "--redundancy", str(redundancy), "--version", str(version), "--drop", str(drop), "--seed", str(seed),
                "--timeout", str(timeout_s)]
        args += ["--send", send] if send else ["--receive", receive] if receive else ["--t31", t31]
        if calling:
            args.append("--calling")
        if unpaced:
            args.append("--unpaced")
        self.args = args
        self.stdout_path = os.path.join(folder, "t38peer.out")
        self.stderr_path = os.path.join(folder, "t38peer.err")
        self.process = None

    def port_name(self, extra=""):
        """The faxbulk port name that reaches this peer."""
        return "t38:udp:127.0.0.1:%d,local=%d%s" % (self.local, self.remote, extra)

    def start(self):
        with open(os.path.join(self.folder, "t38peer.cmd"), "w") as f:
            f.write(" ".join(self.args) + "\n")
        self.process = subprocess.Popen(self.args, stdout=open(self.stdout_path, "w"), stderr=open(self.stderr_path, "w"))
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.lines():
                return self
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        self.stop()
        raise RuntimeError("t38peer did not start: %s" % open(self.stderr_path).read())

    def lines(self):
        with open(self.stdout_path) as f:
            return [json.loads(line) for line in f if line.strip()]

    def wait(self, timeout_s):
        """The peer's report once it ended (None when it did not within timeout_s)."""
        try:
            self.process.wait(timeout=timeout_s)
        except subprocess.TimeoutExpired:
            return None
        reports = [line for line in self.lines() if "status" in line]
        return reports[-1] if reports else None

    def stop(self):
        if self.process and self.process.poll() is None:
            faxline.stop_pid(self.process.pid)
        elif self.process:
            self.process.wait()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
