"""HylaFAX as the remote fax machine on a test line (faxline.FaxLine): a private spool inside
the build folder, `/dev/ttyIAX<n>` linked to the remote modem's pty, `faxgetty` answering
calls, `faxq`, `hfaxd` and `sendfax` sending. Every daemon gets the spool with `-q`; each one
and whatever it forked (faxq starts faxsend, hfaxd a child per client) is stopped by pid.

    with faxline.FaxLine(build, name, com) as line, hylafax.HylaFax(line, folder) as fax:
        fax.answer()                       # faxgetty waits for the call
        ...
        fax.received_pages()               # the TIFF files in recvq
"""
import glob
import os
import re
import shutil
import socket
import stat
import subprocess
import tempfile
import time

import faxline

# The daemons drop root for the fax user of the Debian package; the spool must be theirs.
FAX_USER = "uucp"
SYSTEM_SPOOL_BIN = "/var/spool/hylafax/bin"
SPOOL_FOLDERS = ["archive", "bin", "client", "config", "dev", "docq", "doneq", "etc", "info", "log",
                 "pollq", "recvq", "sendq", "status", "tmp"]
# Scripts that mail the fax master after a reception or a job: nothing to do here.
QUIET_SCRIPTS = ["faxrcvd", "notify", "pollrcvd"]

# As iaxmodem's own example configures a Class 1 HylaFAX modem on its pty.
MODEM_CONFIG = """\
CountryCode:            1
AreaCode:               555
FAXNumber:              {number}
LongDistancePrefix:     1
InternationalPrefix:    011
ServerTracing:          0xFFF
SessionTracing:         0xFFF
RecvFileMode:           0644
LogFileMode:            0644
DeviceMode:             0600
RingsBeforeAnswer:      1
SpeakerVolume:          off
LocalIdentifier:        "{number}"
MaxRecvPages:           50
ModemType:              Class1
Class1AdaptRecvCmd:     AT+FAR=1
Class1TMConnectDelay:   400
ModemResetCmds:         AT+VCID=1
PagerTTYParity:         none
UUCPLockDir:            {locks}
Class1ECMSupport:       {ecm}
"""

SERVER_CONFIG = """\
CountryCode:            1
AreaCode:               555
LongDistancePrefix:     1
InternationalPrefix:    011
ServerTracing:          0xFFF
UUCPLockDir:            {locks}
"""


def free_tcp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def descendants(pid):
    """pid's children, grandchildren, ... (deepest last)."""
    found, queue = [], [pid]
    while queue:
        for child in faxline.children_of(queue.pop(0)):
            found.append(child)
            queue.append(child)
    return found


class HylaFax:
    """HylaFAX on line's remote modem (or its local one: side="local", for HylaFAX on both ends).
    ecm=False configures it without error correction; modem_config adds lines to the modem's
    configuration."""

    def __init__(self, line, folder, number="+1 555 0142", ecm=True, modem_config="", side="remote"):
        self.line = line
        self.tty = line.remote_tty if side == "remote" else line.local_tty
        self.folder = os.path.join(folder, "hylafax" if side == "remote" else "hylafax-" + side)
        self.spool = os.path.join(self.folder, "spool")
        self.kept_spool = self.spool   # where the spool is once the daemons have stopped
        self.outside_spool = None      # a spool of its own outside the build folder, when needed
        # A name unique while the line lives: its modem's UDP port.
        self.device = "ttyIAX%d" % line.modems[1 if side == "remote" else 0].port
        self.dev_link = "/dev/" + self.device
        self.number = number
        self.ecm = ecm
        self.modem_config = modem_config
        self.processes = {}   # name -> Popen
        self.hfaxd_port = None

    # ---- the spool ----------------------------------------------------------------------

    def place_spool(self):
        """The daemons work as FAX_USER: a build folder that user cannot reach (below a private
        folder, such as one made by mktemp -d) gets the spool in a folder of its own, copied back
        into the build folder when the daemons stop."""
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        if subprocess.run(["test", "-x", self.folder], user=FAX_USER).returncode == 0:
            return
        self.outside_spool = tempfile.mkdtemp(prefix="trelwin-hylafax-")
        os.chmod(self.outside_spool, 0o755)
        self.spool = os.path.join(self.outside_spool, "spool")
        with open(os.path.join(self.folder, "spool-is-at"), "w") as f:
            f.write(self.spool + "\n")

    def bring_spool_back(self):
        if self.outside_spool is None:
            return
        def fifos_and_sockets(folder, names):
            return [n for n in names if stat.S_ISFIFO(os.lstat(os.path.join(folder, n)).st_mode) or
                    stat.S_ISSOCK(os.lstat(os.path.join(folder, n)).st_mode)]
        shutil.copytree(self.spool, self.kept_spool, symlinks=True, ignore=fifos_and_sockets)
        shutil.rmtree(self.outside_spool, ignore_errors=True)
        self.outside_spool = None
        self.spool = self.kept_spool

    def make_spool(self):
        self.place_spool()
        for name in SPOOL_FOLDERS:
            os.makedirs(os.path.join(self.spool, name))
        locks = os.path.join(self.spool, "locks")
        os.makedirs(locks)
        for script in os.listdir(SYSTEM_SPOOL_BIN):
            target = os.path.join(self.spool, "bin", script)
            if script in QUIET_SCRIPTS:
                with open(target, "w") as f:
                    f.write("#!/bin/sh\nexit 0\n")
                os.chmod(target, 0o755)
            else:
                os.symlink(os.path.realpath(os.path.join(SYSTEM_SPOOL_BIN, script)), target)
        etc = os.path.join(self.spool, "etc")
        for name in ["setup.cache", "pagesizes", "typerules", "dialrules", "lutRS18.pcf"]:
            if os.path.exists(os.path.join("/etc/hylafax", name)):
                shutil.copy(os.path.join("/etc/hylafax", name), etc)
        with open(os.path.join(etc, "config"), "w") as f:
            f.write(SERVER_CONFIG.format(locks=locks))
        with open(os.path.join(etc, "config." + self.device), "w") as f:
            f.write(MODEM_CONFIG.format(number=self.number, locks=locks, ecm="yes" if self.ecm else "no") +
                    self.modem_config)
        with open(os.path.join(etc, "hosts.hfaxd"), "w") as f:
            f.write("127.0.0.1\nlocalhost\n")
        os.chmod(os.path.join(etc, "hosts.hfaxd"), 0o600)
        os.mkfifo(os.path.join(self.spool, "FIFO"), 0o600)
        subprocess.run(["chown", "-R", "%s:%s" % (FAX_USER, FAX_USER), self.spool], check=True)
        if os.path.lexists(self.dev_link):
            os.remove(self.dev_link)
        os.symlink(os.path.realpath(self.tty), self.dev_link)

    # ---- the daemons --------------------------------------------------------------------

    def start(self, name, args):
        log = open(os.path.join(self.folder, name + ".out"), "wb")
        process = subprocess.Popen(args, cwd=self.spool, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT)
        log.close()
        self.processes[name] = process
        with open(os.path.join(self.folder, name + ".pid"), "w") as f:
            f.write("%d\n" % process.pid)
        return process

    def answer(self, timeout_s=30):
        """faxgetty on the modem, returned once it has set the modem up and waits for a call."""
        self.start("faxgetty", ["faxgetty", "-q", self.spool, self.device])
        self.wait_for(lambda: self.modem_ready(), timeout_s, "faxgetty never made the modem ready")

    def modem_ready(self):
        status = os.path.join(self.spool, "status", self.device)
        if not os.path.exists(status):
            return False
        with open(status, errors="replace") as f:
            return "Running and idle" in f.read()

    def reads_fifo(self, name):
        """True when the daemon has its spool's FIFO open: a modem announced before that is never heard."""
        fifo = os.path.join(self.spool, "FIFO")
        folder = "/proc/%d/fd" % self.processes[name].pid
        try:
            return any(os.path.realpath(os.path.join(folder, fd)) == fifo for fd in os.listdir(folder))
        except OSError:
            return False

    def serve(self, timeout_s=30):
        """faxq, hfaxd on a free port and faxgetty holding the modem: ready for sendfax."""
        self.start("faxq", ["faxq", "-D", "-q", self.spool])
        self.wait_for(lambda: self.reads_fifo("faxq"), timeout_s, "faxq never opened its FIFO")
        self.hfaxd_port = free_tcp_port()
        self.start("hfaxd", ["hfaxd", "-d", "-q", self.spool, "-l", "127.0.0.1", "-i", str(self.hfaxd_port)])
        self.answer(timeout_s)
        self.wait_for(self.hfaxd_listens, timeout_s, "hfaxd never listened on port %d" % self.hfaxd_port)

    def hfaxd_listens(self):
        try:
            with socket.create_connection(("127.0.0.1", self.hfaxd_port), timeout=1):
                return True
        except OSError:
            return False

    def sendfax(self, number, documents, extra=()):
        """Queues documents for number; returns the job's id."""
        run = subprocess.run(["sendfax", "-h", "localhost:%d" % self.hfaxd_port, "-n", "-N"] + list(extra) +
                             ["-d", number] + list(documents),
                             capture_output=True, text=True, cwd=self.folder, timeout=60)
        if run.returncode != 0:
            raise RuntimeError("sendfax failed (%d): %s%s" % (run.returncode, run.stdout, run.stderr))
        m = re.search(r"request id is (\d+)", run.stdout + run.stderr)
        if m is None:
            raise RuntimeError("sendfax named no job: %s%s" % (run.stdout, run.stderr))
        return m.group(1)

    def job_state(self, job):
        """The job's queue file as a dict ({} while it does not exist)."""
        for queue in ["sendq", "doneq"]:
            path = os.path.join(self.spool, queue, "q" + job)
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    return dict(line.rstrip("\n").split(":", 1) for line in f if ":" in line)
        return {}

    def job_done(self, job):
        return os.path.exists(os.path.join(self.spool, "doneq", "q" + job))

    def wait_for_job(self, job, timeout_s):
        self.wait_for(lambda: self.job_done(job), timeout_s, "HylaFAX's job %s never finished" % job)

    def wait_for(self, condition, timeout_s, message):
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            if condition():
                return
            for name, process in self.processes.items():
                if process.poll() is not None:
                    raise RuntimeError("%s ended with %d (see %s)" % (
                        name, process.returncode, os.path.join(self.folder, name + ".out")))
            time.sleep(0.1)
        raise RuntimeError(message)

    # ---- what it left -------------------------------------------------------------------

    def received_pages(self):
        return sorted(glob.glob(os.path.join(self.spool, "recvq", "*.tif")))

    def wait_for_session_end(self, timeout_s):
        """faxgetty writes its log and a received page once the call has ended."""
        self.wait_for(lambda: "SESSION END" in "".join(self.session_logs()), timeout_s,
                      "HylaFAX's session did not end")

    def session_logs(self):
        """The text of every session log (log/c<id>), oldest first."""
        texts = []
        for path in sorted(glob.glob(os.path.join(self.spool, "log", "c*"))):
            with open(path, errors="replace") as f:
                texts.append(f.read())
        return texts

    def stop(self):
        for name in ["faxgetty", "hfaxd", "faxq"]:
            process = self.processes.pop(name, None)
            if process is None:
                continue
            for pid in reversed(descendants(process.pid)):
                faxline.stop_pid(pid)
            faxline.stop_pid(process.pid)
        if os.path.lexists(self.dev_link):
            os.remove(self.dev_link)
        self.bring_spool_back()

    def __enter__(self):
        self.make_spool()
        return self

    def __exit__(self, *exc):
        self.stop()
