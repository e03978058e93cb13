#!/usr/bin/env python3
"""A bad telephone line between two iaxmodems: a UDP proxy that each modem takes for the other.

IAX2 carries a call's audio in mini frames (the first bit of the first octet clear: 2 octets of
source call number, 2 of timestamp, then the samples; iaxmodem's slinear: 16-bit samples, 160 of
them per 20 ms packet) and everything else, signalling included, in full frames (first bit set).
Only mini frames are touched, per direction (the audio a modem sends):

    drop      a fraction of the packets, chosen by a seeded generator
    flip      bit errors at a rate on the samples (never the header)
    silence   the k-th burst of audio energy (a transmission: a tone, a V.21 frame set, page
              data, ...) replaced by zero samples, packet for packet; "K+" silences the k-th
              and every burst after it (a line gone dead in one direction)
    damage    "K@FIRST:END" (or "K+@FIRST:END", "K/N@FIRST:END"): in the k-th burst (and every
              later one, or every n-th from it), the packets FIRST to END-1 counted from the
              burst's start replaced by seeded noise, so
              the carrier stays and what it carried there arrives broken: a frame heard with a
              bad FCS, or the same stretch of every sending of an ECM block

With --from-packet N, drops and bit errors hit only a burst's packets from its N-th on (counting
from 0), and with --to-packet M only those before its M-th: page data lasts longer than any V.21
frame set or training check, so a large N impairs page data alone (and an M short of the page's
end leaves its end, RTC, whole).

A burst starts with a packet whose mean sample level passes ENERGY_LEVEL and ends after
QUIET_PACKETS packets below it: T.30 keeps 75 ms of silence between transmissions, which is more
than two 20 ms packets, and none inside one.

    impairment.py --report FILE --local PROXY_PORT:MODEM_PORT --remote PROXY_PORT:MODEM_PORT
                  [--seed N] [--drop-from local|remote=FRACTION] [--flip-from SIDE=RATE]
                  [--silence-from SIDE=K] [--damage-from SIDE=K@FIRST:END]
                  [--from-packet N [--to-packet M]] ...

The local modem's `server` is the local PROXY_PORT, the remote modem's the remote one. The report
(JSON, rewritten while the proxy runs and when it stops on SIGTERM) counts per direction what
passed and what was done, and lists the bursts as [first packet, packets].
"""
import argparse
import json
import os
import random
import select
import signal
import socket
import struct
import sys
import time

MINI_HEADER = 4            # source call number, timestamp
ENERGY_LEVEL = 300         # mean absolute sample value of a packet that carries a signal
QUIET_PACKETS = 2          # this many quiet packets in a row end a burst
NOISE_LEVEL = 8000         # the largest sample of the noise that damages a stretch of a burst
REPORT_EVERY_S = 0.5
SIDES = ("local", "remote")


def is_mini_frame(packet):
    # A meta frame starts with a zero call number; a full frame has the first bit set.
    return len(packet) > MINI_HEADER and not packet[0] & 0x80 and (packet[0] or packet[1])


def mean_level(payload):
    """Mean absolute value of the 16-bit samples, in whichever byte order is the quieter: silence
    is zeros in both, a signal loud in both, so the order on the wire does not matter."""
    count = len(payload) // 2
    if count == 0:
        return 0
    big = struct.unpack(">%dh" % count, payload[:count * 2])
    little = struct.unpack("<%dh" % count, payload[:count * 2])
    return min(sum(abs(s) for s in big), sum(abs(s) for s in little)) / count


class Direction:
    """The audio one modem sends, on its way to the other."""

    def __init__(self, name, seed, drop, flip, silence, window, damage=None):
        self.name = name
        self.window = window  # (first, end) packets of a burst, or None: every packet
        self.rng = random.Random("%s/%s" % (seed, name))
        self.drop, self.flip, self.silence = drop, flip, silence
        self.damage = damage   # ((k, onwards), first, end) or None
        self.stats = {"full_frames": 0, "mini_frames": 0, "dropped": 0, "bits_flipped": 0,
                      "silenced_packets": 0, "damaged_packets": 0, "bursts": []}
        self.payload_sizes = set()
        self.packets = 0          # mini frames seen
        self.in_burst = False
        self.quiet = 0
        self.bit_gap = self.next_gap()

    def next_gap(self):
        """Bits until the next error (geometric), or None without errors."""
        if self.flip <= 0:
            return None
        return int(self.rng.expovariate(self.flip))

    def track_burst(self, payload):
        loud = mean_level(payload) >= ENERGY_LEVEL
        bursts = self.stats["bursts"]
        if loud:
            self.quiet = 0
            if not self.in_burst:
                self.in_burst = True
                bursts.append([self.packets, 0])
            bursts[-1][1] = self.packets - bursts[-1][0] + 1
        elif self.in_burst:
            self.quiet += 1
            if self.quiet >= QUIET_PACKETS:
                self.in_burst = False
        first, onwards = self.silence
        return self.in_burst and (len(bursts) == first or (onwards and first and len(bursts) >= first))

    def damaged(self, payload):
        """The payload, or noise in its place where the damage falls."""
        if self.damage is None or not self.in_burst:
            return payload
        (first_burst, every), first, end = self.damage
        bursts = self.stats["bursts"]
        position = self.packets - 1 - bursts[-1][0]
        after = len(bursts) - first_burst
        chosen = after == 0 or (every and after > 0 and after % every == 0)
        if not chosen or not first <= position < end:
            return payload
        self.stats["damaged_packets"] += 1
        count = len(payload) // 2
        return struct.pack("<%dh" % count, *(self.rng.randint(-NOISE_LEVEL, NOISE_LEVEL) for _ in range(count)))

    def in_window(self):
        if not self.in_burst:
            return False
        position = self.packets - 1 - self.stats["bursts"][-1][0]
        return self.window[0] <= position and (self.window[1] is None or position < self.window[1])

    def flip_bits(self, payload):
        if self.bit_gap is None:
            return payload
        bits = len(payload) * 8
        if self.bit_gap >= bits:
            self.bit_gap -= bits
            return payload
        data = bytearray(payload)
        at = self.bit_gap
        while at < bits:
            data[at // 8] ^= 0x80 >> (at % 8)
            self.stats["bits_flipped"] += 1
            at += 1 + self.next_gap()
        self.bit_gap = at - bits
        return bytes(data)

    def pass_on(self, packet):
        """The packet to forward, or None to drop it."""
        if not is_mini_frame(packet):
            self.stats["full_frames"] += 1
            return packet
        self.stats["mini_frames"] += 1
        header, payload = packet[:MINI_HEADER], packet[MINI_HEADER:]
        self.payload_sizes.add(len(payload))
        silenced = self.track_burst(payload)
        self.packets += 1
        payload = self.damaged(payload)
        packet = header + payload
        if self.window is not None and not self.in_window():
            return header + bytes(len(payload)) if silenced else packet
        if self.drop > 0 and self.rng.random() < self.drop:
            self.stats["dropped"] += 1
            return None
        if silenced:
            self.stats["silenced_packets"] += 1
            return header + bytes(len(payload))
        return header + self.flip_bits(payload)

    def report(self):
        out = dict(self.stats)
        out["payload_bytes"] = sorted(self.payload_sizes)
        return out


def side_values(pairs, convert, option):
    values = {}
    for pair in pairs or []:
        side, _, value = pair.partition("=")
        if side not in SIDES or not value:
            raise SystemExit("%s takes local=VALUE or remote=VALUE, not %r" % (option, pair))
        values[side] = convert(value)
    return values


def burst_choice(text):
    """"K" (the k-th burst) or "K+" (it and every later one), as (k, onwards)."""
    return int(text.rstrip("+")), text.endswith("+")


def damage_choice(text):
    """"K@FIRST:END", "K+@FIRST:END" or "K/N@FIRST:END", as ((k, every n-th after it or 0), first, end)."""
    burst, _, span = text.partition("@")
    first, _, end = span.partition(":")
    k, _, every = burst.rstrip("+").partition("/")
    return (int(k), int(every) if every else 1 if burst.endswith("+") else 0), int(first), int(end)


def port_pair(text):
    proxy, _, modem = text.partition(":")
    return int(proxy), int(modem)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--report", required=True)
    parser.add_argument("--local", required=True, type=port_pair)
    parser.add_argument("--remote", required=True, type=port_pair)
    parser.add_argument("--seed", default="0")
    parser.add_argument("--drop-from", action="append")
    parser.add_argument("--flip-from", action="append")
    parser.add_argument("--silence-from", action="append")
    parser.add_argument("--damage-from", action="append")
    parser.add_argument("--from-packet", type=int)
    parser.add_argument("--to-packet", type=int)
    args = parser.parse_args()
    drop = side_values(args.drop_from, float, "--drop-from")
    flip = side_values(args.flip_from, float, "--flip-from")
    silence = side_values(args.silence_from, burst_choice, "--silence-from")
    damage = side_values(args.damage_from, damage_choice, "--damage-from")
    window = None if args.from_packet is None else (args.from_packet, args.to_packet)
    directions = {side: Direction(side, args.seed, drop.get(side, 0.0), flip.get(side, 0.0),
                                  silence.get(side, (0, False)), window, damage.get(side)) for side in SIDES}

    sockets = {}
    for side, (proxy_port, _) in (("local", args.local), ("remote", args.remote)):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind(("127.0.0.1", proxy_port))
        sockets[side] = s
    modem_address = {"local": ("127.0.0.1", args.local[1]), "remote": ("127.0.0.1", args.remote[1])}
    other = {"local": "remote", "remote": "local"}

    def write_report():
        temporary = args.report + ".tmp"
        with open(temporary, "w") as f:
            json.dump({side: directions[side].report() for side in SIDES}, f)
        os.replace(temporary, args.report)

    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))
    write_report()  # the fixture waits for this: the ports are bound
    last_report = time.monotonic()
    by_socket = {s: side for side, s in sockets.items()}
    while not stopping:
        try:
            ready, _, _ = select.select(list(sockets.values()), [], [], REPORT_EVERY_S)
        except InterruptedError:
            continue
        for s in ready:
            side = by_socket[s]
            try:
                packet, sender = s.recvfrom(65536)
            except OSError:
                continue
            if sender != modem_address[side]:
                continue  # only the two modems use this line
            forwarded = directions[side].pass_on(packet)
            if forwarded is not None:
                sockets[other[side]].sendto(forwarded, modem_address[other[side]])
        if time.monotonic() - last_report >= REPORT_EVERY_S:
            write_report()
            last_report = time.monotonic()
    write_report()
    return 0


if __name__ == "__main__":
    sys.exit(main())
