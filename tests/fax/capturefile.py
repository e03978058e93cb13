"""Reads a --capture file of a fax session: records of (microseconds, direction, bytes)."""
import struct

MAGIC = b"TWFCAP1\n"


def read_capture(path):
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(MAGIC):
        raise ValueError("%s: no capture magic" % path)
    records, at = [], len(MAGIC)
    while at + 13 <= len(data):
        micros, direction, length = struct.unpack_from("<QcI", data, at)
        at += 13
        if at + length > len(data):
            break
        records.append((micros, direction.decode(), data[at:at + length]))
        at += length
    return records


def stream(records, direction):
    return b"".join(r[2] for r in records if r[1] == direction)


def frames(records, direction):
    """HDLC frames (DLE transparency undone) in one direction: the blocks that start with ff."""
    out, data = [], stream(records, direction)
    i = 0
    while True:
        start = data.find(b"\xff", i)
        if start < 0:
            return out
        frame, j = bytearray(), start
        while j + 1 < len(data):
            if data[j] == 0x10 and data[j + 1] == 0x03:
                break
            if data[j] == 0x10 and data[j + 1] == 0x10:
                frame.append(0x10)
                j += 2
                continue
            frame.append(data[j])
            j += 1
        if len(frame) >= 3 and frame[1] in (0x03, 0x13):
            out.append(bytes(frame))
        i = j + 2
