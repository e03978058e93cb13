"""Seeds out of real captures (docs/capture-format.md), one path a line on stdin:
   capture_seeds.py SEEDS
SEEDS/capture_files: the file, cut to 64 KiB; SEEDS/modem_text: what the modem sent, in
pieces of 4 KiB; SEEDS/t30_frames: each HDLC frame the modem passed on (DLE-unstuffed)."""
import os
import struct
import sys

MAGIC = b"TWFCAP1\n"
HEADER = 13
DLE, ETX = 0x10, 0x03


def records(data):
    at = len(MAGIC)
    while at + HEADER <= len(data):
        _, direction, length = struct.unpack_from("<QcI", data, at)
        yield direction, data[at + HEADER:at + HEADER + length]
        at += HEADER + length


def frames(stream):
    """Octets from an address 0xFF up to DLE ETX, DLE DLE undone."""
    out, at = [], 0
    while True:
        start = stream.find(b"\xff\x03", at)
        final = stream.find(b"\xff\x13", at)
        if start < 0 or (0 <= final < start):
            start = final
        if start < 0:
            return out
        end = stream.find(bytes([DLE, ETX]), start)
        if end < 0:
            return out
        out.append(stream[start:end].replace(bytes([DLE, DLE]), bytes([DLE])))
        at = end + 2


def main():
    seeds = sys.argv[1]
    for number, path in enumerate(line.strip() for line in sys.stdin if line.strip()):
        data = open(path, "rb").read()
        name = "%s-%d" % (os.path.basename(os.path.dirname(path)), number)
        open(os.path.join(seeds, "capture_files", name), "wb").write(data[:65536])
        from_modem = b"".join(bytes_ for direction, bytes_ in records(data) if direction == b"R")
        for piece in range(0, min(len(from_modem), 16384), 4096):
            open(os.path.join(seeds, "modem_text", "%s-%d" % (name, piece)), "wb").write(from_modem[piece:piece + 4096])
        for index, frame in enumerate(frames(from_modem)[:12]):
            open(os.path.join(seeds, "t30_frames", "%s-%d" % (name, index)), "wb").write(frame)


if __name__ == "__main__":
    main()
