"""The test line for fax sessions: two iaxmodem processes that call each other over IAX2 on
127.0.0.1, one pty linked as a COM port of the build's Wine prefix, the other left to efax.

Every process started here is stopped by the pid recorded when it was started (iaxmodem
forks: its child is the modem, so the child goes first, then the parent).
"""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor


# For some seconds after a call the calling iaxmodem answers a dial with NO DIALTONE (2-3 s were
# too short here, 5 s enough): a line that is used again rests this long first.
CALL_TEARDOWN_S = 6


# Ports handed out by this process: lines started side by side must not get the same free port
# before either modem has bound it.
_ports_given = set()
_ports_lock = threading.Lock()


def free_udp_port():
    while True:
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        with _ports_lock:
            if port not in _ports_given:
                _ports_given.add(port)
                return port


def children_of(pid):
    try:
        out = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout
    except OSError:
        return []
    return [int(p) for p in out.split()]


def stop_pid(pid, wait_s=5.0):
    """Terminates pid (then kills it if it does not go) and reaps it when it is our child."""
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + wait_s
    while time.monotonic() < deadline:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return
        try:
            if os.waitpid(pid, os.WNOHANG)[0] == pid:
                return
        except ChildProcessError:
            pass
        time.sleep(0.05)
    try:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    except (ProcessLookupError, ChildProcessError):
        pass


class Modem:
    """One iaxmodem with its configuration and pty link inside folder."""

    def __init__(self, folder, tty_folder, name, port, peer_port):
        self.folder = folder
        self.name = name
        self.port = port
        self.tty = os.path.join(tty_folder, name)
        self.config = os.path.join(folder, name + ".cfg")
        with open(self.config, "w") as f:
            f.write("device %s\nowner root:root\nmode 660\nport %d\nrefresh 0\n"
                    "server 127.0.0.1:%d\npeername %s\nsecret s\ncodec slinear\n"
                    % (self.tty, port, peer_port, name))
        self.log = open(os.path.join(folder, name + ".log"), "wb")
        # iaxmodem reads its configuration only below /etc/iaxmodem; a relative name reaches any file.
        relative = "../.." + os.path.abspath(self.config)
        self.process = subprocess.Popen(["iaxmodem", relative], cwd="/", stdin=subprocess.DEVNULL,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        self.pid = self.process.pid
        with open(os.path.join(folder, name + ".pid"), "w") as f:
            f.write("%d\n" % self.pid)

    def wait_ready(self, timeout_s=10.0):
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            if os.path.exists(self.tty):
                return True
            if self.process.poll() is not None:
                return False
            time.sleep(0.05)
        return False

    def stop(self):
        for child in children_of(self.pid):
            stop_pid(child)
        stop_pid(self.pid)
        self.log.close()


class Impairment:
    """What a bad line does to the audio each modem sends (see impairment.py): a fraction of
    packets dropped, a bit error rate, the k-th burst silenced (0: none), a stretch of the k-th
    burst made noise; seeded. With
    from_packet, drops and errors hit only a burst's packets from that one on (page data), and
    with to_packet only those before that one."""

    def __init__(self, seed=0, drop=None, flip=None, silence=None, from_packet=None, to_packet=None, damage=None):
        self.seed, self.from_packet, self.to_packet = seed, from_packet, to_packet
        self.drop, self.flip, self.silence = drop or {}, flip or {}, silence or {}
        self.damage = damage or {}   # side: "K@FIRST:END", packets of the k-th burst made noise

    def arguments(self):
        args = ["--seed", str(self.seed)]
        for option, values in (("--drop-from", self.drop), ("--flip-from", self.flip),
                               ("--silence-from", self.silence), ("--damage-from", self.damage)):
            for side, value in sorted(values.items()):
                args += [option, "%s=%s" % (side, value)]
        if self.from_packet is not None:
            args += ["--from-packet", str(self.from_packet)]
        if self.to_packet is not None:
            args += ["--to-packet", str(self.to_packet)]
        return args


class LineProxy:
    """impairment.py between the modems, its report and log inside folder."""

    def __init__(self, folder, impairment, local, remote):
        self.report_path = os.path.join(folder, "impairment.json")
        if os.path.exists(self.report_path):
            os.remove(self.report_path)
        self.log = open(os.path.join(folder, "impairment.log"), "wb")
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "impairment.py")
        self.process = subprocess.Popen(
            [sys.executable, script, "--report", self.report_path, "--local", "%d:%d" % local,
             "--remote", "%d:%d" % remote] + impairment.arguments(),
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        with open(os.path.join(folder, "impairment.pid"), "w") as f:
            f.write("%d\n" % self.process.pid)

    def wait_ready(self, timeout_s=10.0):
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline and self.process.poll() is None:
            if os.path.exists(self.report_path):
                return True
            time.sleep(0.05)
        return False

    def report(self):
        with open(self.report_path) as f:
            return json.load(f)

    def stop(self):
        if self.log.closed:
            return
        stop_pid(self.process.pid)
        self.log.close()


class FaxLine:
    """The pair of modems; `local` is behind COM<com> of the prefix, `remote` is for efax.
    With an impairment, the modems reach each other through a LineProxy (`line.proxy`)."""

    def __init__(self, build, name, com, impairment=None):
        self.impairment = impairment
        self.proxy = None
        self.build = build
        self.folder = os.path.join(build, "fax-line", name)
        os.makedirs(self.folder, exist_ok=True)
        self.com = com
        self.link = os.path.join(build, "wineprefix", "dosdevices", "com%d" % com)
        self.modems = []
        self.tty_folder = None

    def start(self):
        try:
            return self.start_parts()
        except BaseException:
            self.stop()  # nothing started stays behind
            raise

    def start_parts(self):
        ports = set()
        while len(ports) < (4 if self.impairment else 2):
            ports.add(free_udp_port())
        ports = list(ports)
        local_port, remote_port = ports[0], ports[1]
        # Each modem's server is the other modem, or the proxy's side facing it.
        local_server, remote_server = remote_port, local_port
        if self.impairment:
            local_server, remote_server = ports[2], ports[3]
            self.proxy = LineProxy(self.folder, self.impairment, (local_server, local_port),
                                   (remote_server, remote_port))
            if not self.proxy.wait_ready():
                raise RuntimeError("the line proxy did not start (see %s)" % self.proxy.log.name)
        # iaxmodem keeps only a short device name (about 64 characters): the pty links live in a
        # short folder of their own, the configurations and logs in the build folder.
        self.tty_folder = tempfile.mkdtemp(prefix="twfax")
        self.modems = [Modem(self.folder, self.tty_folder, "local", local_port, local_server),
                       Modem(self.folder, self.tty_folder, "remote", remote_port, remote_server)]
        for modem in self.modems:
            if not modem.wait_ready():
                raise RuntimeError("iaxmodem %s gave no pty (see %s)" % (modem.name, modem.log.name))
        if os.path.lexists(self.link):
            os.remove(self.link)
        os.symlink(os.path.realpath(self.modems[0].tty), self.link)
        return self

    @property
    def local_tty(self):
        return self.modems[0].tty

    @property
    def remote_tty(self):
        return self.modems[1].tty

    def stop(self):
        if os.path.lexists(self.link):
            os.remove(self.link)
        for modem in self.modems:
            modem.stop()
        self.modems = []
        if self.proxy:
            self.proxy.stop()  # its report stays readable
        if self.tty_folder:
            shutil.rmtree(self.tty_folder, ignore_errors=True)
            self.tty_folder = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


class FaxLines:
    """Many lines at once, `(name, com)` each: started side by side, at most `parallel` at a
    time (a line that gave no pty is tried once more on new ports), and all stopped on exit,
    also when one of them failed to start."""

    def __init__(self, build, names_and_coms, parallel=16):
        self.lines = [FaxLine(build, name, com) for name, com in names_and_coms]
        self.parallel = parallel

    @staticmethod
    def _start(line):
        try:
            return line.start()
        except RuntimeError:
            return line.start()

    def _each(self, function, lines):
        with ThreadPoolExecutor(max_workers=self.parallel) as pool:
            return list(pool.map(function, lines))

    def stop(self):
        self._each(FaxLine.stop, self.lines)

    def __enter__(self):
        try:
            self._each(FaxLines._start, self.lines)
        except BaseException:
            self.stop()
            raise
        return self.lines

    def __exit__(self, *exc):
        self.stop()
