#!/usr/bin/env python3
"""Faxes over SIP calls: faxbulk.exe under Wine through trelwinfax32.dll and the reference
device library's t38:sip: device; SIPp (a scenario of scenarios/) sets the call up as the far
user agent, its session description naming the UDPTL port of t38peer (spandsp's T.38
terminal), which carries the page. The session itself is t38_session_test.py's, its pages
compared as bitmaps.

    fax_sip_test.py CASE BUILD_DIR
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "t38"))
sys.path.insert(0, HERE)
import kamailio  # noqa: E402
import sip_call_test  # noqa: E402
import t38_session_test as t38  # noqa: E402

check = t38.check


class SippLine:
    """The call's set-up: SIPp answering faxbulk's INVITE (dialling), or calling faxbulk's SIP
    port (answering), with the T.38 peer's UDPTL port in its description; through kamailio
    (registrar and proxy) when proxied: faxbulk's line registers there and is called there."""

    started = []  # every line made, so that main stops what a failed case left running

    def __init__(self, case, scenario, calling, proxied=False):
        SippLine.started.append(self)
        self.case, self.scenario, self.calling = case, scenario, calling
        self.sipp_port = sip_call_test.free_udp_port()
        self.line_port = sip_call_test.free_udp_port()
        self.sipp = None
        self.proxy = kamailio.Kamailio(case.folder, "fax", "secret", self.sipp_port).start() if proxied else None

    def port_name(self, peer):
        # The device's UDPTL port is the one t38peer sends to.
        server = self.proxy.port if self.proxy else self.sipp_port
        extra = ",register=60,password=secret" if self.proxy else ""
        return "t38:sip:fax@127.0.0.1:%d,local=%d,media=%d%s" % (server, self.line_port, peer.remote, extra)

    def start(self, peer):
        target = "127.0.0.1:%d" % self.line_port if self.calling else None
        if self.proxy:
            check(self.proxy.wait_registered("fax", 30), "faxbulk's line did not register with kamailio")
            target = "127.0.0.1:%d" % self.proxy.port
        self.sipp = sip_call_test.Sipp(self.case.folder, self.scenario, self.sipp_port, sip_call_test.free_udp_port(),
                                       target=target, t38_port=peer.local, service="fax" if self.proxy else "5551212")

    def close(self):
        if self.sipp:
            sip_call_test.stop(self.sipp.process)
        if self.proxy:
            self.proxy.stop()

    def stop(self):
        status = self.sipp.wait()
        if self.proxy:
            self.proxy.stop()
        check(status == 0, "SIPp's scenario %s failed (exit %d): %s\n%s" % (
            self.scenario, status, open(self.sipp.log, errors="replace").read()[-2000:],
            self.sipp.errors(self.case.folder)))


CASES = {
    "send": lambda case: t38.send_case(case, "mr", ecm=False, line=SippLine(case, "answer_t38", calling=False)),
    "receive": lambda case: t38.receive_case(case, ecm=False, line=SippLine(case, "call_t38_until_bye", calling=True)),
    "receive_through_kamailio": lambda case: t38.receive_case(
        case, ecm=False, line=SippLine(case, "call_t38_routed_until_bye", calling=True, proxied=True)),
}


def main():
    try:
        return t38.run(CASES, sys.argv[1], sys.argv[2], prefix="sip_")
    finally:
        for line in SippLine.started:
            line.close()


if __name__ == "__main__":
    sys.exit(main())
