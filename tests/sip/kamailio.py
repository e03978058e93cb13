"""kamailio as the registrar and proxy of a SIP test: its configuration written into the case's
folder, listening on a free UDP port of 127.0.0.1, started in the foreground (-DD -E) and
stopped by the pids it was started with (the main process, then any worker it left).

Its rules: REGISTER is challenged (realm 127.0.0.1) and saved in memory (OPTIONS to a user
says whether it is registered); an INVITE from the
fax line's user is challenged for proxy credentials and relayed, record-routed, to the far
user agent; any other INVITE goes to the registered Contact of its Request-URI's user;
requests inside a dialog follow their Route."""
import os
import socket
import subprocess
import time

import sip_call_test

CONFIG = """#!KAMAILIO
debug=2
log_stderror=yes
children=1
auto_aliases=no
listen=udp:127.0.0.1:{port}
alias="127.0.0.1:{port}"

loadmodule "tm.so"
loadmodule "sl.so"
loadmodule "rr.so"
loadmodule "pv.so"
loadmodule "maxfwd.so"
loadmodule "textops.so"
loadmodule "siputils.so"
loadmodule "usrloc.so"
loadmodule "registrar.so"
loadmodule "auth.so"
loadmodule "xlog.so"
modparam("usrloc", "db_mode", 0)
modparam("auth", "qop", "auth")

request_route {{
    if (!mf_process_maxfwd_header("10")) {{
        sl_send_reply("483", "Too Many Hops");
        exit;
    }}
    if (has_totag()) {{
        if (loose_route()) {{
            t_relay();
            exit;
        }}
        if (is_method("ACK") && t_check_trans()) t_relay();
        exit;
    }}
    if (is_method("CANCEL")) {{
        if (t_check_trans()) t_relay();
        exit;
    }}
    if (is_method("REGISTER")) {{
        if (!pv_www_authenticate("$td", "{password}", "0")) {{
            www_challenge("$td", "0");
            exit;
        }}
        if (!save("location")) sl_reply_error();
        exit;
    }}
    if (is_method("OPTIONS") && $rU != $null) {{
        if (lookup("location")) sl_send_reply("200", "Registered");
        else sl_send_reply("404", "Not Registered");
        exit;
    }}
    if (!is_method("INVITE")) {{
        sl_send_reply("405", "Method Not Allowed");
        exit;
    }}
    record_route();
    if ($fU == "{user}") {{
        if (!pv_proxy_authenticate("$fd", "{password}", "0")) {{
            proxy_challenge("$fd", "0");
            exit;
        }}
        consume_credentials();
        $du = "sip:127.0.0.1:{far_port}";
        t_relay();
        exit;
    }}
    if (!lookup("location")) {{
        sl_send_reply("404", "Not Found");
        exit;
    }}
    t_relay();
}}
"""
START_S = 15


class Kamailio:
    def __init__(self, folder, user, password, far_port):
        self.folder = folder
        self.port = sip_call_test.free_udp_port()
        self.config = os.path.join(folder, "kamailio.cfg")
        with open(self.config, "w") as f:
            f.write(CONFIG.format(port=self.port, user=user, password=password, far_port=far_port))
        self.log_path = os.path.join(folder, "kamailio.log")
        self.process = None
        self.workers = []

    def start(self):
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen(["kamailio", "-f", self.config, "-DD", "-E", "-m", "32", "-M", "8",
                                         "-Y", self.folder, "-w", self.folder], stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + START_S
        while time.monotonic() < deadline and self.process.poll() is None:
            if self.answers():
                self.workers = sip_call_test.children_of(self.process.pid)
                return self
            time.sleep(0.1)
        self.stop()
        raise sip_call_test.Failure("kamailio did not start: %s" % open(self.log_path, errors="replace").read()[-2000:])

    def answers(self, user=None):
        """Whether an OPTIONS request to the proxy (to user, when given: whether user is registered)
        gets an answer (a 200)."""
        uri = "sip:%s127.0.0.1:%d" % (user + "@" if user else "", self.port)
        probe = ("OPTIONS %s SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:{me};branch=z9hG4bKprobe\r\n"
                 "From: <sip:probe@127.0.0.1>;tag=p\r\nTo: <%s>\r\nCall-ID: probe\r\nCSeq: 1 OPTIONS\r\n"
                 "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n") % (uri, uri)
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.bind(("127.0.0.1", 0))
            s.settimeout(0.3)
            s.sendto(probe.replace("{me}", str(s.getsockname()[1])).encode(), ("127.0.0.1", self.port))
            try:
                answer = s.recv(4096)
            except socket.timeout:
                return False
            return answer.startswith(b"SIP/2.0 200" if user else b"SIP/2.0 ")

    def wait_registered(self, user, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.answers(user):
                return True
            time.sleep(0.2)
        return False

    def stop(self):
        """Stops the proxy and its workers by their pids; again is harmless."""
        if self.process:
            sip_call_test.stop(self.process)
            for pid in self.workers:
                sip_call_test.stop_pid(pid)
            self.log.close()
            self.process = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
