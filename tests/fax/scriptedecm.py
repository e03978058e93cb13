"""Class 1 fax modems behind a TCP port whose far end speaks error correction mode, for faxbulk
on `tcp:127.0.0.1:PORT`. Each block of page data is framed or deframed here, bit by bit, on its
own (flags, zero insertion, FCS), not by faxbulk's code.

ScriptedEcmAnswerer (for `fax send`): the dial connects at once to its DIS (ECM offered; with
damaged_dis its FCS is bad until the caller answers CRP); each TSI/DCS and TCF gets the next
answer of `training` (then CFR): "CFR", "FTT", "CRP", "DIS" (again), "DAMAGED" (a CFR with a bad
FCS) or "SILENT"; each PPS (and RR) gets the next answer of `answers` (then MCF):
"PPR" (asking again for `asked` frames, or for every frame), "RNR", "CRP", "MCF", "DAMAGED" (a
PPR for every frame, its FCS bad), or "HEARD" (PPR for the frames of the block not received
yet, MCF once there are none). CTC gets CTR, EOR gets ERR. Without ECM each MPS, EOP or EOM
gets the next answer of `post_page` (then MCF): "MCF", "CRP", "RTN" or "DAMAGED" (an MCF with a
bad FCS); the page data it took is counted in log["pages"].
With late_ms, its modem finds each block's carrier that late: the first late_ms of line time
after the training are never deframed.

ScriptedEcmCaller (for `fax receive`): rings once set up (and may answer the first DIS with CRP),
sends TSI and a DCS choosing ECM with
64-octet frames, TCF, then one page of white lines as a block whose frames in `lost` are left
out, and PPS-EOP; to the receiver's PPR it does the next step of `steps`: "again" (the frames
asked for, then PPS-EOP), "ctc" (CTC to 12000 bit/s first), "eor" (EOR-EOP); DCN after MCF or ERR.
With `damaged_pps` N the first N transmissions of the first PPS reach the receiver damaged (its
modem hears the carrier, then ERROR), each after the caller's wait for an answer (T4), as a
lossy line does it. With `pps_on_crp` N the first N transmissions of it are damaged and each
goes again only when the receiver answers CRP (at once); without one the line stays quiet.
With `crp_to_cfr` it answers the first CFR with CRP (heard damaged) and
sends no page data until CFR comes again. With `damaged_dcs` its first DCS reaches the receiver
damaged, and TSI and DCS go again after the caller's wait for an answer (T4). Its first
`bad_trainings` training checks are noise; after each FTT it trains again at once, or with
`lost_dcs_after_ftt` as a caller whose TSI and DCS were lost: after its training check and its
wait for an answer.

Both record every command and every frame the DTE sent (`log`).
"""
import socket
import threading
import time

from scriptedmodem import DLE, ETX, MODULATIONS, ScriptedModem, stuffed, white_page_mh


class Damaged:
    """A frame that arrives with a bad FCS."""

    def __init__(self, octets):
        self.octets = octets


SILENT = object()   # no frame: the line stays quiet


class Late:
    """No carrier until `seconds` from now: a wait the DTE cancels before then gets nothing."""

    def __init__(self, seconds):
        self.at = time.monotonic() + seconds


DIS_ECM = bytes([0xFF, 0x13, 0x80, 0x00, 0x6E, 0xF8, 0x04])  # V.17/V.29/V.27ter, fine, any length, ECM
CFR = bytes([0xFF, 0x13, 0x84])
TRAINING_ANSWERS = {"CFR": CFR, "FTT": bytes([0xFF, 0x13, 0x44]), "CRP": bytes([0xFF, 0x13, 0x1A]), "DIS": DIS_ECM,
                    "DAMAGED": Damaged(CFR), "SILENT": SILENT}
NAMES = {0x82: "DCS", 0x42: "TSI", 0xBE: "PPS", 0x12: "CTC", 0xCE: "EOR", 0xFA: "DCN", 0x6E: "RR",
         0x80: "DIS", 0x40: "CSI", 0x1A: "CRP", 0x84: "CFR", 0xBC: "PPR", 0x8C: "MCF", 0xC4: "CTR", 0x1C: "ERR",
         0x4C: "RTN", 0xCC: "RTP", 0x44: "FTT", 0x4E: "MPS", 0x2E: "EOP", 0x1E: "EOM"}
ANSWERS = {"MCF": 0x8C, "CTR": 0xC4, "ERR": 0x1C, "RNR": 0xEC, "CRP": 0x1A, "RTN": 0x4C}


def fcs(octets):
    crc = 0xFFFF
    for octet in octets:
        crc ^= octet
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8408 if crc & 1 else crc >> 1
    return bytes([~crc & 0xFF, (~crc >> 8) & 0xFF])


def frame_bits(octets, bits):
    """Appends a frame's octets and FCS to bits with zeros inserted, then a flag."""
    ones = 0
    for octet in octets + fcs(octets):
        for i in range(8):
            bit = (octet >> i) & 1
            bits.append(bit)
            ones = ones + 1 if bit else 0
            if ones == 5:
                bits.append(0)
                ones = 0
    bits += FLAG_BITS


FLAG_BITS = [0, 1, 1, 1, 1, 1, 1, 0]


def frame_stream(frames):
    """The bit stream of frames as octets (first bit least significant): flags, frames, flags."""
    bits = FLAG_BITS * 20
    for octets in frames:
        frame_bits(octets, bits)
    bits += FLAG_BITS * 4 + [1] * (-len(bits) % 8)
    return bytes(sum(bits[k * 8 + j] << j for j in range(8)) for k in range(len(bits) // 8))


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


class ScriptedEcmLine(threading.Thread):
    """What both roles share: the connection, AT command lines, frames and data both ways."""
    repeat_wait_s = 0.0   # after a damaged frame, the wait before the next one
    bad_trainings = 0     # training checks that go as noise (FTT)

    def __init__(self):
        super().__init__(daemon=True)
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.log = {"commands": [], "frames": [], "blocks": [], "pages": [], "cancels": 0}
        self.error = None
        self.due = []   # what the next AT+FRH=3 commands give
        self.repeating = False   # the last frame given went damaged
        self.calls = 1
        self.start()

    # The line's plumbing is the scripted caller's: one call served, command lines (CAN answered
    # OK), reads, results; only what is answered differs.
    run = ScriptedModem.run
    serve = ScriptedModem.serve
    read_command = ScriptedModem.read_command
    receive = ScriptedModem.receive
    send = ScriptedModem.send
    result = ScriptedModem.result
    finish = ScriptedModem.finish

    def setting_up(self, command):
        """The answers to the setting-up commands; False for any other command."""
        if command == "AT+FTM=?":
            self.conn.sendall(b"\r\n" + MODULATIONS + b"\r\n")
        elif command == "AT+FTH=?":
            self.conn.sendall(b"\r\n3\r\n")
        elif not command.startswith(("ATE", "AT+FCLASS", "AT+FRS", "AT+FTS", "ATH")):
            return False
        self.result(b"OK")
        return True

    def give_frame(self):
        """The next frame due: octets, DAMAGED(octets) (the FCS bad: ERROR behind it) or SILENT
        (no carrier comes: the DTE's cancel ends the wait); NO CARRIER when none is due."""
        if not self.due:
            return self.result(b"NO CARRIER")
        if isinstance(self.due[0], Late):
            if not self.quiet_until(self.due[0].at):
                return   # cancelled: read_command answers the CAN
            self.due.pop(0)
        frame = self.due.pop(0)
        if frame is SILENT:
            return
        if self.repeating:
            time.sleep(self.repeat_wait_s)   # the caller waited for an answer to the damaged one, then sent it again
        damaged = isinstance(frame, Damaged)
        self.repeating = damaged
        self.result(b"CONNECT")
        self.conn.sendall(stuffed(frame.octets if damaged else frame))
        self.result(b"ERROR" if damaged else b"OK")

    def quiet_until(self, at):
        """Nothing on the line until `at`; False when the DTE sent something first."""
        try:
            while not self.pending and time.monotonic() < at:
                self.conn.settimeout(max(0.01, at - time.monotonic()))
                if not self.receive() and time.monotonic() < at:
                    return False
        finally:
            self.conn.settimeout(60)
        return not self.pending

    def answer_as_caller(self, command):
        """A caller's answers: RING once set up, frames both ways, the training check; page data
        (AT+FRM= at a page rate) from give_data when has_data, else +FCERROR (a frame is next)."""
        if self.setting_up(command):
            if command == "AT+FTM=?":
                self.result(b"RING")   # set up: the call comes
            return
        if command in ("ATA", "AT+FTH=3"):
            self.result(b"CONNECT")
            return self.take_frames()
        if command == "AT+FRH=3":
            return self.give_frame()
        if command == "AT+FRM=145":
            self.result(b"CONNECT")
            self.conn.sendall(stuffed(bytes([0x55] * 2700) if self.bad_trainings else bytes(2700)))
            self.bad_trainings = max(0, self.bad_trainings - 1)
            return self.result(b"NO CARRIER")
        if not command.startswith("AT+FRM="):
            return self.result(b"ERROR")
        if not self.has_data():
            return self.result(b"+FCERROR")
        self.give_data(command)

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
        """Frames from the DTE after CONNECT until the final one; each final one is answered by react."""
        while True:
            data = self.take_data()
            if data is None:
                return
            final = len(data) >= 2 and data[1] == 0x13
            if len(data) >= 3:
                name = NAMES.get(data[2] & 0xFE, hex(data[2]))
                self.log["frames"].append((name, data[3:]))
                if final:
                    self.react(name, data[3:])
            self.result(b"OK" if final else b"CONNECT")
            if final:
                return


# Page data modulations (+FTM numbers) and their rates.
BITS_PER_SECOND = {"146": 14400, "145": 14400, "122": 12000, "121": 12000, "98": 9600, "97": 9600, "96": 9600,
                   "74": 7200, "73": 7200, "72": 7200, "48": 4800, "24": 2400}
# A caller's time from a damaged command to its repeat: its wait for an answer (T4), then the
# frame's own time on the line at 300 bit/s with its preamble.
CALLER_REPEAT_S = 3.0 + 1.0
# A caller whose TSI and DCS were lost sends the training check (1.5 s), waits for an answer
# (T4), then sends them again.
CALLER_RETRAIN_S = 1.5 + 3.0 + 1.0


class ScriptedEcmAnswerer(ScriptedEcmLine):
    def __init__(self, answers, asked=None, late_ms=0, training=(), damaged_dis=False, post_page=()):
        self.answers, self.asked, self.late_ms = list(answers), asked, late_ms
        self.training, self.damaged_dis = list(training), damaged_dis
        self.post_page = list(post_page)
        self.ecm = True          # as the last DCS chose
        self.heard = set()      # the frame numbers of the block received so far
        self.frames_in_block = 0
        super().__init__()

    def answer(self, command):
        if self.setting_up(command):
            return
        if command.startswith("ATD"):
            self.result(b"CONNECT")
            self.conn.sendall(stuffed(DIS_ECM))
            if self.damaged_dis:
                return self.result(b"ERROR")
        elif command == "AT+FTH=3":
            self.result(b"CONNECT")
            return self.take_frames()
        elif command == "AT+FRH=3":
            return self.give_frame()
        elif command.startswith("AT+FTM="):
            self.result(b"CONNECT")
            data = self.take_data()
            if data is not None and any(data) and not self.ecm:
                self.log["pages"].append(len(data))
            elif data is not None and any(data):   # zeros only: the training check
                frames = deframe(data[BITS_PER_SECOND[command[7:]] * self.late_ms // 8000:])
                numbers = [f[3] for f in frames if f[2] == 0x06]
                self.heard.update(numbers)
                self.log["blocks"].append((command[7:], numbers, sum(1 for f in frames if f[2] == 0x86)))
        self.result(b"OK")

    def react(self, name, fif):
        if name == "DCS":
            self.ecm = len(fif) > 3 and fif[2] & 0x80 and fif[3] & 0x04
            answer = self.training.pop(0) if self.training else "CFR"
            self.due = [TRAINING_ANSWERS[answer]]
        elif name == "CRP" and self.damaged_dis:
            self.damaged_dis = False
            self.due = [DIS_ECM]
        elif name in ("PPS", "RR"):
            answer = self.answers.pop(0) if self.answers else "MCF"
            if name == "PPS":
                self.frames_in_block = fif[3] + 1
            missing = [n for n in range(self.frames_in_block) if n not in self.heard]
            if answer == "HEARD":
                answer, self.asked = ("PPR", missing) if missing else ("MCF", None)
            if answer == "DAMAGED":
                self.due = [Damaged(bytes([0xFF, 0x13, 0xBC]) + frame_map(range(256)))]
            elif answer == "PPR":
                asked = self.asked if self.asked is not None else range(256)
                self.due = [bytes([0xFF, 0x13, 0xBC]) + frame_map(asked)]
            else:
                self.due = [bytes([0xFF, 0x13, ANSWERS[answer]])]
            if answer == "MCF":
                self.heard = set()   # the next block
        elif name in ("MPS", "EOP", "EOM"):
            answer = self.post_page.pop(0) if self.post_page else "MCF"
            self.due = [Damaged(bytes([0xFF, 0x13, ANSWERS["MCF"]])) if answer == "DAMAGED"
                        else bytes([0xFF, 0x13, ANSWERS[answer]])]
        elif name == "CTC":
            self.due = [bytes([0xFF, 0x13, ANSWERS["CTR"]])]
        elif name == "EOR":
            self.due = [bytes([0xFF, 0x13, ANSWERS["ERR"]])]


def frame_map(frames):
    bits = bytearray(32)
    for n in frames:
        bits[n // 8] |= 1 << (n % 8)
    return bytes(bits)


# A caller's frames: TSI, and DCS for 14400 bit/s, fine, any length, ECM with 64-octet frames.
TSI = bytes([0xFF, 0x03, 0x43]) + b" 2410 555 1+".ljust(20)
DCS_ECM_64 = bytes([0xFF, 0x13, 0x83, 0x00, 0x62, 0xF8, 0x0C])
FRAME_OCTETS = 64


class ScriptedEcmCaller(ScriptedEcmLine):
    repeat_wait_s = CALLER_REPEAT_S

    def __init__(self, lines, lost, steps, crp_to_first_dis=False, damaged_pps=0, crp_to_cfr=False, pps_on_crp=0,
                 damaged_dcs=False, bad_trainings=0, lost_dcs_after_ftt=False):
        self.crp_to_dis, self.damaged_dcs = crp_to_first_dis, damaged_dcs
        self.bad_trainings, self.lost_dcs_after_ftt = bad_trainings, lost_dcs_after_ftt
        self.damaged_pps, self.pps_on_crp = damaged_pps, pps_on_crp
        self.crp_to_cfr, self.held = crp_to_cfr, False
        page = white_page_mh(lines)
        self.fcd = [bytes([0xFF, 0x03, 0x06, n]) + page[n * FRAME_OCTETS:(n + 1) * FRAME_OCTETS]
                    for n in range((len(page) + FRAME_OCTETS - 1) // FRAME_OCTETS)]
        self.send_next = [n for n in range(len(self.fcd)) if n not in lost]
        self.steps = list(steps)
        self.pps = bytes([0xFF, 0x13, 0xBF, 0x2F, 0, 0, len(self.fcd) - 1])
        self.asked = []   # the frame numbers of each PPR
        super().__init__()

    answer = ScriptedEcmLine.answer_as_caller

    def has_data(self):
        return not self.held and self.send_next

    def give_data(self, command):
        self.log["blocks"].append((command[7:], list(self.send_next)))
        self.result(b"CONNECT")
        self.conn.sendall(stuffed(frame_stream([self.fcd[n] for n in self.send_next] +
                                               [bytes([0xFF, 0x03, 0x86])] * 3)))
        self.send_next = []
        self.due = [Damaged(self.pps)] * self.damaged_pps + [self.pps]
        self.damaged_pps = 0
        if self.pps_on_crp:
            self.due = [Damaged(self.pps), SILENT]
        return self.result(b"NO CARRIER")

    def react(self, name, fif):
        if name == "DIS":
            self.due = [bytes([0xFF, 0x13, 0x1B])] if self.crp_to_dis else [TSI, DCS_ECM_64]   # CRP: again, please
            if self.damaged_dcs and not self.crp_to_dis:
                self.due = [TSI, Damaged(DCS_ECM_64)] + self.due
            self.crp_to_dis = self.damaged_dcs = False
        elif name == "CFR":
            self.held, self.crp_to_cfr = self.crp_to_cfr, False
            if self.held:
                self.due = [bytes([0xFF, 0x13, 0x1B])]   # CRP: again, please
        elif name == "PPR":
            self.asked.append([n for n in range(256) if fif[n // 8] >> (n % 8) & 1])
            step = self.steps.pop(0) if self.steps else "again"
            if step == "eor":
                self.due = [bytes([0xFF, 0x13, 0xCF, 0x2F])]
            elif step == "ctc":
                self.due = [bytes([0xFF, 0x13, 0x13, 0x00, 0x28])]   # CTC: 12000 bit/s V.17; the frames after CTR
            else:
                self.send_next = self.asked[-1]
        elif name == "CTR":
            self.send_next = self.asked[-1]
        elif name == "FTT":
            self.due = ([Late(CALLER_RETRAIN_S)] if self.lost_dcs_after_ftt else []) + [TSI, DCS_ECM_64]
        elif name == "CRP" and self.pps_on_crp:
            self.pps_on_crp -= 1
            self.repeating = False   # at once, not after a wait for an answer
            self.due = [Damaged(self.pps), SILENT] if self.pps_on_crp else [self.pps]
        elif name in ("MCF", "ERR"):
            self.due = [bytes([0xFF, 0x13, 0xFB])]
