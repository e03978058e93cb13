"""A Class 1 fax modem behind a TCP port, with a fax machine answering through it that takes
pages in error correction mode: for faxbulk's `fax send tcp:127.0.0.1:PORT`. The dial connects
at once to its DIS (ECM offered); TSI/DCS, TCF, CFR follow as on a line; each block of page
data (+FTM) is deframed here, bit by bit, on its own (flags, zero insertion, FCS), and each PPS
gets the next answer of `answers` (then MCF): "PPR" (asking again for `asked` frames, or for
every frame), "MCF". CTC gets CTR, EOR gets ERR, DCN ends the call.

It records every command, every block's FCD frame numbers and every frame faxbulk sent (`log`).
"""
import socket
import threading

from scriptedmodem import DLE, ETX, MODULATIONS, stuffed

DIS_ECM = bytes([0xFF, 0x13, 0x80, 0x00, 0x6E, 0xF8, 0x04])  # V.17/V.29/V.27ter, fine, any length, ECM
CFR = bytes([0xFF, 0x13, 0x84])
NAMES = {0x82: "DCS", 0x42: "TSI", 0xBE: "PPS", 0x48: "CTC", 0xCE: "EOR", 0xFA: "DCN", 0x6E: "RR"}
ANSWERS = {"MCF": 0x8C, "CTR": 0xC4, "ERR": 0x1C}


def fcs(octets):
    crc = 0xFFFF
    for octet in octets:
        crc ^= octet
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8408 if crc & 1 else crc >> 1
    return bytes([~crc & 0xFF, (~crc >> 8) & 0xFF])


def deframe(data):
    """The good HDLC frames (FCS removed) of a bit stream sent first bit = least significant."""
    frames, bits, ones, inside = [], [], 0, False
    for octet in data:
        for i in range(8):
            bit = (octet >> i) & 1
            if bit:
                ones += 1
                if ones >= 7:
                    inside, bits = False, []
                continue
            run, ones = ones, 0
            if run == 6:   # a flag: what came since the last one is a frame (less the flag's zero)
                body = bits[:-1] if bits else []
                if inside and body and len(body) % 8 == 0:
                    frame = bytes(sum(body[k * 8 + j] << j for j in range(8)) for k in range(len(body) // 8))
                    if len(frame) >= 5 and fcs(frame[:-2]) == frame[-2:]:
                        frames.append(frame[:-2])
                inside, bits = True, []
                continue
            if run >= 7:
                continue
            bits += [1] * run
            if run != 5:   # after five ones the zero was inserted
                bits.append(0)
    return frames


class ScriptedAnswerer(threading.Thread):
    def __init__(self, answers, asked=None):
        super().__init__(daemon=True)
        self.answers, self.asked = list(answers), asked
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.log = {"commands": [], "frames": [], "blocks": []}
        self.error = None
        self.start()

    def run(self):
        try:
            self.listener.settimeout(60)
            conn, _ = self.listener.accept()
            with conn:
                conn.settimeout(30)
                self.conn, self.pending, self.due = conn, b"", []
                while True:
                    command = self.read_command()
                    if command is None:
                        return
                    self.log["commands"].append(command)
                    self.answer(command)
        except (OSError, ValueError) as e:
            self.error = e
        finally:
            self.listener.close()

    def read_command(self):
        while True:
            self.pending = self.pending.lstrip(b"\r\n")
            end = self.pending.find(b"\r")
            if end >= 0:
                line, self.pending = self.pending[:end], self.pending[end + 1:]
                return line.decode(errors="replace").upper()
            if not self.receive():
                return None

    def receive(self):
        try:
            data = self.conn.recv(65536)
        except socket.timeout:
            return False
        self.pending += data
        return bool(data)

    def result(self, text):
        self.conn.sendall(b"\r\n" + text + b"\r\n")

    def answer(self, command):
        if command == "AT+FTM=?":
            self.conn.sendall(b"\r\n" + MODULATIONS + b"\r\n")
        elif command == "AT+FTH=?":
            self.conn.sendall(b"\r\n3\r\n")
        elif command.startswith("ATD"):
            self.result(b"CONNECT")
            self.conn.sendall(stuffed(DIS_ECM))
        elif command == "AT+FTH=3":
            self.result(b"CONNECT")
            return self.take_frames()
        elif command == "AT+FRH=3":
            if not self.due:
                return self.result(b"NO CARRIER")
            self.result(b"CONNECT")
            self.conn.sendall(stuffed(self.due.pop(0)))
        elif command.startswith("AT+FTM="):
            self.result(b"CONNECT")
            data = self.take_data()
            if command != "AT+FTM=145" and data is not None:
                self.log["blocks"].append((command[7:], [f[3] for f in deframe(data) if f[2] == 0x06],
                                           sum(1 for f in deframe(data) if f[2] == 0x86)))
        self.result(b"OK")

    def take_data(self):
        """Bytes up to DLE ETX, DLE transparency undone."""
        out, i = bytearray(), 0
        while True:
            while i + 1 < len(self.pending):
                if self.pending[i] == DLE:
                    if self.pending[i + 1] == ETX:
                        self.pending = self.pending[i + 2:]
                        return bytes(out)
                    if self.pending[i + 1] == DLE:
                        out.append(DLE)
                    i += 2
                    continue
                out.append(self.pending[i])
                i += 1
            if not self.receive():
                return None

    def take_frames(self):
        while True:
            data = self.take_data()
            if data is None:
                return
            final = len(data) >= 2 and data[1] == 0x13
            if len(data) >= 3:
                self.log["frames"].append((NAMES.get(data[2] & 0xFE, hex(data[2])), data[3:]))
                if final:
                    self.react(data[2] & 0xFE)
            self.result(b"OK" if final else b"CONNECT")
            if final:
                return

    def react(self, fcf):
        name = NAMES.get(fcf)
        if name == "DCS":
            self.due = [CFR]
        elif name == "PPS":
            answer = self.answers.pop(0) if self.answers else "MCF"
            if answer == "PPR":
                asked = self.asked if self.asked is not None else range(256)
                frame_map = bytearray(32)
                for n in asked:
                    frame_map[n // 8] |= 1 << (n % 8)
                self.due = [bytes([0xFF, 0x13, 0xBC]) + bytes(frame_map)]
            else:
                self.due = [bytes([0xFF, 0x13, ANSWERS[answer]])]
        elif name == "CTC":
            self.due = [bytes([0xFF, 0x13, ANSWERS["CTR"]])]
        elif name == "EOR":
            self.due = [bytes([0xFF, 0x13, ANSWERS["ERR"]])]

    def finish(self, timeout_s=30):
        self.join(timeout_s)
        if self.is_alive():
            try:
                self.conn.close()
            except (AttributeError, OSError):
                pass
            self.listener.close()
