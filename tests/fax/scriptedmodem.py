"""A Class 1 fax modem behind a TCP port, with a fax machine calling through it: for faxbulk's
`fax receive tcp:127.0.0.1:PORT`. It answers the AT commands a Class 1 modem answers, rings once
the modem is set up, and plays a caller that sends `pages` pages of `lines` white lines each
(MH, 14400 bit/s, fine), as a sender does: TSI and DCS, TCF, then page data and MPS (EOP on the
last page) for every page, DCN at the end. What it can do wrong on purpose:

    carrier_drop_at    the k-th AT+FRH=3 gets CONNECT, then NO CARRIER in place of a frame
    hang_up_after      after page k's data the call ends: NO CARRIER to the next AT+FRH=3,
                       ERROR to every command after it but ATH

It runs on a thread of the test and records every command it got, the CAN bytes among them,
and the responses and frames the receiver sent (`log`). With calls > 1 it takes one call after
another on the same port.
"""
import socket
import threading

DLE, ETX, CAN = 0x10, 0x03, 0x18
MODULATIONS = b"24,48,72,73,74,96,97,98,121,122,145,146"
TSI = bytes([0xFF, 0x03, 0x43]) + b" 2410 555 1+".ljust(20)  # "+1 555 0142" as T.30 orders it
DCS = bytes([0xFF, 0x13, 0x83, 0x00, 0x62, 0x78])           # 14400 bit/s, fine, 1728, any length
FCF = {"MPS": 0x4F, "EOP": 0x2F, "DCN": 0xFB}
RESPONSES = {0x84: "CFR", 0x44: "FTT", 0x8C: "MCF", 0xCC: "RTP", 0x4C: "RTN", 0x80: "DIS", 0x40: "CSI"}


def stuffed(data):
    return data.replace(bytes([DLE]), bytes([DLE, DLE])) + bytes([DLE, ETX])


class BitWriter:
    """T.4 codes as the line sends them: the first bit of a code is the least significant bit."""

    def __init__(self):
        self.out, self.byte, self.count = bytearray(), 0, 0

    def put(self, code):
        for bit in code:
            if bit == "1":
                self.byte |= 1 << self.count
            self.count += 1
            if self.count == 8:
                self.out.append(self.byte)
                self.byte, self.count = 0, 0

    def bytes(self):
        return bytes(self.out) + (bytes([self.byte]) if self.count else b"")


EOL = "000000000001"
WHITE_1728 = "010011011" + "00110101"  # make-up 1728, then terminating 0


def white_page_mh(lines):
    writer = BitWriter()
    writer.put(EOL)
    line = WHITE_1728 + EOL
    for _ in range(lines):
        writer.put(line)
    for _ in range(5):
        writer.put(EOL)  # with the last line's EOL: RTC
    return writer.bytes()


class ScriptedModem(threading.Thread):
    def __init__(self, pages, lines, carrier_drop_at=0, hang_up_after=0, calls=1):
        super().__init__(daemon=True)
        self.pages, self.carrier_drop_at, self.hang_up_after = pages, carrier_drop_at, hang_up_after
        self.calls = calls  # connections served one after the other, each a call of its own
        self.page_data = stuffed(white_page_mh(lines))
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.log = {"commands": [], "cancels": 0, "responses": [], "pages_sent": 0, "frames": []}
        self.error = None
        self.start()

    # ---- the caller's side of the session
    def run(self):
        try:
            self.listener.settimeout(120)
            for _ in range(self.calls):
                conn, _ = self.listener.accept()
                with conn:
                    conn.settimeout(60)
                    self.serve(conn)
        except (OSError, ValueError) as e:
            self.error = e
        finally:
            self.listener.close()

    def serve(self, conn):
        self.conn, self.pending = conn, b""
        self.frames_due = []     # what the next AT+FRH=3 commands give
        self.frh_count = 0
        self.page = 0            # pages whose data went
        self.on_hook = False
        self.gone = False        # the call ended on purpose
        while True:
            command = self.read_command()
            if command is None:
                return
            self.log["commands"].append(command)
            self.answer(command)

    def read_command(self):
        while True:
            while self.pending[:1] in (b"\r", b"\n"):
                self.pending = self.pending[1:]
            if self.pending[:1] == bytes([CAN]):
                self.pending = self.pending[1:]
                self.log["cancels"] += 1
                self.send(b"\r\nOK\r\n")
                continue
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

    def send(self, data):
        self.conn.sendall(data)

    def result(self, text):
        self.send(b"\r\n" + text + b"\r\n")

    def answer(self, command):
        if command.startswith("ATH"):
            self.on_hook = True
            return self.result(b"OK")
        if self.gone:
            return self.result(b"ERROR")
        if command == "AT+FTM=?":
            self.send(b"\r\n" + MODULATIONS + b"\r\n")
            self.result(b"OK")
            return self.result(b"RING")  # set up: the call comes
        if command == "ATA":
            self.result(b"CONNECT")
            return self.take_frames()
        if command == "AT+FTH=3":
            self.result(b"CONNECT")
            return self.take_frames()
        if command == "AT+FRH=3":
            return self.give_frame()
        if command.startswith("AT+FRM="):
            return self.give_data(command[7:])
        self.result(b"OK")  # E0V1Q0, +FCLASS=1, +FRS, +FTS

    def take_frames(self):
        """Frames from the receiver until the final one (control 0x13)."""
        while True:
            end = self.pending.find(bytes([DLE, ETX]))
            while end >= 0 and self.pending[:end].replace(bytes([DLE, DLE]), b"").endswith(bytes([DLE])):
                end = self.pending.find(bytes([DLE, ETX]), end + 1)
            if end < 0:
                if not self.receive():
                    return
                continue
            frame = self.pending[:end].replace(bytes([DLE, DLE]), bytes([DLE]))
            self.pending = self.pending[end + 2:]
            self.log["frames"].append(frame)
            final = len(frame) >= 2 and frame[1] == 0x13
            if final and len(frame) >= 3:
                self.react(frame[2] & 0xFE)
            self.result(b"OK" if final else b"CONNECT")
            if final:
                return

    def react(self, fcf):
        name = RESPONSES.get(fcf, hex(fcf))
        self.log["responses"].append(name)
        if name == "DIS":
            self.frames_due = [TSI, DCS]
        elif name == "FTT":
            self.frames_due = [TSI, DCS]
        elif name in ("MCF", "RTP") and self.page >= self.pages:
            self.frames_due = [bytes([0xFF, 0x13, FCF["DCN"]])]

    def give_frame(self):
        self.frh_count += 1
        if self.hang_up_after and self.page >= self.hang_up_after:
            self.gone = True
            self.log["hung_up_at"] = len(self.log["commands"])
            return self.result(b"NO CARRIER")
        if self.frh_count == self.carrier_drop_at:
            self.result(b"CONNECT")
            return self.result(b"NO CARRIER")
        if not self.frames_due:
            return self.wait_for_cancel()
        frame = self.frames_due.pop(0)
        self.result(b"CONNECT")
        self.send(stuffed(frame))
        self.result(b"OK")

    def wait_for_cancel(self):
        """Nothing on the line: the command waits until the receiver gives up (any byte)."""
        while not self.pending:
            if not self.receive():
                return
        if self.pending[:1] != bytes([CAN]):
            self.pending = self.pending[1:]
            self.result(b"OK")

    def give_data(self, modulation):
        if modulation == "145":
            self.result(b"CONNECT")
            self.send(stuffed(bytes(2700)))
            return self.result(b"NO CARRIER")
        if self.page >= self.pages:
            return self.wait_for_cancel()
        self.result(b"CONNECT")
        self.send(self.page_data)
        self.result(b"NO CARRIER")
        self.page += 1
        self.log["pages_sent"] = self.page
        last = self.page == self.pages
        self.frames_due = [bytes([0xFF, 0x13, FCF["EOP" if last else "MPS"]])]

    def finish(self, timeout_s=30):
        self.join(timeout_s)
        if self.is_alive():
            try:
                self.conn.close()
            except (AttributeError, OSError):
                pass
            self.listener.close()
