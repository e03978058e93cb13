"""Telnet seeds from a real network serial server: Debian's ser2net in front of an echoing
pty (tests/devices/ser2net-line.sh), asked what the library's Open asks (BINARY, SUPPRESS-
GO-AHEAD, COM-PORT-OPTION and its settings), then sent data with 0xFF in it to echo. What the
server sends back is written as it came, one read a file:
   telnet_seeds.py OUT_FOLDER SCRATCH_BUILD_FOLDER"""
import os
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
LINE = os.path.join(os.path.dirname(HERE), "tests", "devices", "ser2net-line.sh")
IAC, SB, SE, WILL, DO = 255, 250, 240, 251, 253
BINARY, SGA, COM_PORT = 0, 3, 44
READ_S = 1.0


def opening():
    requests = [IAC, WILL, BINARY, IAC, DO, BINARY, IAC, WILL, SGA, IAC, DO, SGA, IAC, WILL, COM_PORT]
    for command, value in ((1, [0, 0, 0x4B, 0]), (2, [8]), (3, [1]), (4, [1]), (5, [1]), (5, [8]), (5, [11])):
        requests += [IAC, SB, COM_PORT, command] + value + [IAC, SE]
    return bytes(requests)


def reads(sock, seconds):
    pieces, deadline = [], time.monotonic() + seconds
    while time.monotonic() < deadline:
        sock.settimeout(max(0.01, deadline - time.monotonic()))
        try:
            piece = sock.recv(4096)
        except socket.timeout:
            break
        if not piece:
            break
        pieces.append(piece)
    return pieces


def main():
    out, scratch = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    env = dict(os.environ, SER2NET_LINE_NAME="fuzz-telnet-seeds")
    subprocess.run([LINE, "start", scratch], check=True, env=env, stdout=subprocess.DEVNULL)
    try:
        port = int(open(os.path.join(scratch, "fuzz-telnet-seeds", "port")).read())
        with socket.create_connection(("127.0.0.1", port), timeout=5) as sock:
            sock.sendall(opening())
            got = reads(sock, READ_S)
            sock.sendall(b"ATZ\r\xff\xff\x10\x03 data \xff\xff\xff\xff\r\n")
            got += reads(sock, READ_S)
        for number, piece in enumerate(got):
            open(os.path.join(out, "ser2net-%d" % number), "wb").write(piece)
        open(os.path.join(out, "ser2net-whole"), "wb").write(b"".join(got))
    finally:
        subprocess.run([LINE, "stop", scratch], env=env, stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
