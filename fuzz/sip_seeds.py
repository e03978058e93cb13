"""SIP, SDP and digest seeds from real user agents: SIPp's built-in caller (uac) calls its
built-in answerer (uas) on 127.0.0.1 through a relay here that writes every datagram as it
came, one a file; the bodies of those are SDP seeds. Challenges are those of RFC 2617 3.5 and
RFC 3261 22.4 as printed there.
   sip_seeds.py OUT_FOLDER"""
import os
import select
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "sip"))
from sip_call_test import free_udp_port, stop  # noqa: E402

CHALLENGES = [
    'Digest realm="testrealm@host.com", qop="auth,auth-int", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", '
    'opaque="5ccc069c403ebaf9f0171e9517f40e41"',
    'Digest realm="atlanta.com", domain="sip:boxesbybob.com", qop="auth", nonce="f84f1cec41e6cbe5aea9c8e88d359", '
    'opaque="", stale=FALSE, algorithm=MD5',
]
CALL_S = 20


def relay_call(out):
    """Datagrams between SIPp's uac and uas, through a socket of the relay."""
    relay = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    relay.bind(("127.0.0.1", 0))
    uas_port, uac_port = free_udp_port(), free_udp_port()
    common = ["-i", "127.0.0.1", "-m", "1", "-nostdin", "-timeout", "%ds" % CALL_S]
    work = os.path.join(out, "work")
    os.makedirs(work, exist_ok=True)
    uas = subprocess.Popen(["sipp", "-sn", "uas", "-p", str(uas_port)] + common, cwd=work,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    uac = subprocess.Popen(["sipp", "-sn", "uac", "127.0.0.1:%d" % relay.getsockname()[1], "-p", str(uac_port)]
                           + common, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    messages = []
    deadline = time.monotonic() + CALL_S
    try:
        while time.monotonic() < deadline and uac.poll() is None:
            if not select.select([relay], [], [], 0.2)[0]:
                continue
            data, source = relay.recvfrom(65535)
            messages.append(data)
            relay.sendto(data, ("127.0.0.1", uas_port if source[1] == uac_port else uac_port))
    finally:
        stop(uac)
        stop(uas)
        relay.close()
    return messages


def main():
    out = sys.argv[1]
    for kind in ("sip_messages", "t38_sdps", "digest_challenges"):
        os.makedirs(os.path.join(out, kind), exist_ok=True)
    messages = relay_call(out)
    if len(messages) < 5:
        sys.exit("sip_seeds: the SIPp call gave %d messages" % len(messages))
    for n, data in enumerate(messages):
        with open(os.path.join(out, "sip_messages", "sipp-%d" % n), "wb") as f:
            f.write(data)
        head, _, body = data.partition(b"\r\n\r\n")
        if body.startswith(b"v=0"):
            with open(os.path.join(out, "t38_sdps", "sipp-%d" % n), "wb") as f:
                f.write(body)
    for n, challenge in enumerate(CHALLENGES):
        with open(os.path.join(out, "digest_challenges", "rfc-%d" % n), "w") as f:
            f.write(challenge)


if __name__ == "__main__":
    main()
