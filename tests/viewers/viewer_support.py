"""What the log viewer's tests share: faxbulk and the traced session under Wine, real logs
made by the real DLL, headless Chromium, and a look at screenshots."""
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
WINE_RUN = os.path.join(SOURCE, "tests", "support", "wine-run")
SESSION_OPTIONS = "date,time,pid,tid,elapsed,counter,indent,duration"
SESSION_CATEGORIES = "entry,exit,ip,error,header"
CHROMIUM_TIMEOUT_S = 120


class Failures:
    """Collects failed checks; the script exits non-zero when there is one."""

    def __init__(self):
        self.messages = []

    def check(self, condition, message):
        if not condition:
            self.messages.append(message)
            print("FAIL: " + message)
        return condition

    def finish(self, what):
        if self.messages:
            print("%d check(s) failed" % len(self.messages))
            sys.exit(1)
        print(what + ": all checks passed")


class Build:
    def __init__(self, folder):
        self.folder = os.path.abspath(folder)
        self.reference = os.path.join(self.folder, "bin", "reference")
        self.env = dict(os.environ, TRELWIN_BUILD_DIR=self.folder)

    def scratch(self, name):
        """A fresh folder of this test's own inside the build folder."""
        path = os.path.join(self.folder, "viewer-tests", name)
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        return path

    def run(self, program, args, timeout=120, **kwargs):
        """A program of bin/reference under Wine; returns the completed process (bytes)."""
        exe = os.path.join(self.reference, program)
        return subprocess.run([WINE_RUN, exe] + list(args), env=self.env, capture_output=True,
                              timeout=timeout, **kwargs)

    def faxbulk(self, *args, timeout=120):
        return self.run("faxbulk.exe", args, timeout=timeout)

    def start_faxbulk(self, *args, stdout=subprocess.PIPE):
        exe = os.path.join(self.reference, "faxbulk.exe")
        return subprocess.Popen([WINE_RUN, exe] + list(args), env=self.env, stdout=stdout,
                                stderr=subprocess.PIPE)

    def traced_session(self, name, log, threads, rounds, hold=False, options=SESSION_OPTIONS):
        """Runs viewer_session.exe under a name of its own with logging on to log; the
        registry key and the copy of the program are removed again."""
        program = name + ".exe"
        copy = os.path.join(self.reference, program)
        shutil.copyfile(os.path.join(self.reference, "viewer_session.exe"), copy)
        try:
            on = self.faxbulk("log", "on", program, "--file", windows_path(log), "--options", options,
                              "--categories", SESSION_CATEGORIES)
            if on.returncode != 0:
                raise RuntimeError("faxbulk log on failed: " + on.stderr.decode(errors="replace"))
            args = [str(threads), str(rounds)] + ([windows_path(log)] if hold else [])
            session = self.run(program, args, timeout=600)
            if session.returncode != 0:
                raise RuntimeError("viewer_session failed with %d" % session.returncode)
        finally:
            self.faxbulk("log", "off", program)
            os.remove(copy)
        return log


def case_path(scratch, name, content):
    """The Windows path for a case: a file of scratch holding content, or the name itself
    when content is None (a name that is no file: a device, a missing folder)."""
    if content is None:
        return name
    path = os.path.join(scratch, name)
    with open(path, "wb") as f:
        f.write(content)
    return windows_path(path)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def log_lines(path):
    """The lines of a UTF-16LE log, as the DLL wrote them (CR LF ends a line)."""
    with open(path, "rb") as f:
        text = f.read().decode("utf-16-le", errors="replace")
    lines = text.split("\r\n")
    if lines and lines[-1] == "":
        lines.pop()
    return lines


def chromium(build, scratch, page, extra, window="1400,800"):
    """Headless Chromium on a page with its console on stderr; returns (stdout, stderr)."""
    profile = os.path.join(scratch, "chromium-profile")
    command = ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--enable-logging=stderr", "--v=0",
               "--user-data-dir=" + profile, "--window-size=" + window] + extra + ["file://" + os.path.abspath(page)]
    done = subprocess.run(command, capture_output=True, timeout=CHROMIUM_TIMEOUT_S, cwd=scratch)
    return done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")


def console_messages(stderr):
    """The page's console output (the timeline page writes none: each one is an error)."""
    return [line for line in stderr.splitlines() if ":CONSOLE" in line]


def embedded_json(dom, block_id):
    """The content of <script type="application/json" id=block_id> in a dumped DOM."""
    start_tag = dom.find('id="%s">' % block_id)
    if start_tag < 0:
        return None
    start = start_tag + len('id="%s">' % block_id)
    end = dom.find("</script>", start)
    return json.loads(dom[start:end])


def body_attribute(dom, name):
    body = dom.find("<body")
    end = dom.find(">", body)
    tag = dom[body:end]
    key = ' %s="' % name
    at = tag.find(key)
    if at < 0:
        return None
    return tag[at + len(key):tag.find('"', at + len(key))]


def screenshot_colours(png):
    """The distinct colours of a screenshot, as (r, g, b) bytes (netpbm's pngtopnm, then the pixels)."""
    pnm = subprocess.run(["pngtopnm", png], capture_output=True, check=True).stdout
    fields, at = [], 0
    while len(fields) < 4:  # P6, width, height, maxval, each after blanks or comments
        while pnm[at:at + 1].isspace():
            at += 1
        if pnm[at:at + 1] == b"#":
            at = pnm.index(b"\n", at)
            continue
        end = at
        while not pnm[end:end + 1].isspace():
            end += 1
        fields.append(pnm[at:end])
        at = end
    pixels = pnm[at + 1:]
    return {pixels[i:i + 3] for i in range(0, len(pixels) - 2, 3)}
