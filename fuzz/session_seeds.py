"""Scripts for the sessions target out of real captures (docs/capture-format.md), one path a
line on stdin; each capture becomes one script (the format is in fuzz/targets/Sessions.cpp):
what the modem sent, each answer after the commands the client wrote before it.
   session_seeds.py OUT_FOLDER"""
import os
import struct
import sys

MAGIC = b"TWFCAP1\n"
HEADER = 13
DLE_ETX = b"\x10\x03"
TEN_MS = 10000


def records(data):
    at = len(MAGIC)
    while at + HEADER <= len(data):
        time_us, direction, length = struct.unpack_from("<QcI", data, at)
        yield time_us, direction, data[at + HEADER:at + HEADER + length]
        at += HEADER + length


def script(data):
    commands, last_us, receiving, out = 0, None, False, bytearray()
    for time_us, direction, payload in records(data):
        if direction == b"T":
            if payload.startswith(b"AT") or payload.endswith(DLE_ETX):
                commands += 1
            receiving = receiving or payload.startswith(b"ATA")
            last_us = time_us
            continue
        for start in range(0, len(payload), 0xFFFF):
            piece = payload[start:start + 0xFFFF]
            delay = 0 if last_us is None else min(255, max(0, time_us - last_us) // TEN_MS)
            out += bytes([min(commands, 255), delay]) + struct.pack("<H", len(piece)) + piece
            commands, last_us = 0, time_us
    options = (1 if receiving else 0) | 2  # fine pages, as the tests' sessions send them
    return bytes([options]) + bytes(out)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for path in (line.strip() for line in sys.stdin if line.strip()):
        name = os.path.basename(os.path.dirname(path))
        open(os.path.join(out, name), "wb").write(script(open(path, "rb").read()))


if __name__ == "__main__":
    main()
