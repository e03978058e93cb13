"""Capture files of the documented layout (docs/capture-format.md), for the cases of broken
files: the magic, then records of {u64 LE microseconds, 'T' or 'R', u32 LE length, bytes}."""
import struct

MAGIC = b"TWFCAP1\n"


def record(micros, direction, data):
    return struct.pack("<Q", micros) + direction + struct.pack("<I", len(data)) + data


def command_exchange(start_us=7_000_000_000):
    """An AT command and its answer, twice: records a cut file can end inside."""
    return MAGIC + b"".join([
        record(start_us, b"T", b"ATZ\r"),
        record(start_us + 20_000, b"R", b"\r\nOK\r\n"),
        record(start_us + 40_000, b"T", b"AT+FCLASS=1\r"),
        record(start_us + 60_000, b"R", b"\r\nOK\r\n"),
    ])
