"""A scripted caller for faxbulk's `fax receive tcp:127.0.0.1:PORT`, driven by a plan of page
transmissions, with or without error correction, in any coding (also against its own DCS).

Each transmission of the plan is a dict:
    page       the page's number (1 for the first); a page refused (RTN) is the next
               transmission's page again, after TSI, a DCS of its own and TCF
    lines      white lines of the page
    coding     "MH", "MMR" or "NOISE" (bytes that hold no line) and dcs_coding (what the DCS
               says; default: the coding, MH for noise)
    ecm        the page as one block of 64-octet frames and PPS, or as page data and MPS/EOP
    after_data frames the line carries after the page's data, ahead of its post-page command
The last page's command is EOP, every other one's MPS; DCN follows the answer to the last
transmission. The receiver's CRP has the caller's last frames go again.

log["told"] holds the line counts of the pages faxbulk confirmed to the caller (MCF or RTP),
log["answers"] the answer to each transmission, log["frames"] every frame faxbulk sent.
"""
from scriptedecm import FRAME_OCTETS, TSI, ScriptedEcmLine, frame_stream
from scriptedmodem import BitWriter, stuffed, white_page_mh

CRP = bytes([0xFF, 0x13, 0x1B])
RR = bytes([0xFF, 0x13, 0x6F])
DCN = bytes([0xFF, 0x13, 0xFB])
MPS, EOP = 0x4F, 0x2F
EOFB = "000000000001" * 2


def white_page_mmr(lines):
    """White lines in T.6: each all-white line below an all-white reference is one V0 ("1")."""
    writer = BitWriter()
    writer.put("1" * lines + EOFB)
    return writer.bytes()


def dcs(ecm, coding):
    """DCS for 14400 bit/s, fine, 1728 pixels, any length; ECM with 64-octet frames; MMR when asked."""
    extra = (0x0C if ecm else 0) | (0x40 if coding == "MMR" else 0)
    return bytes([0xFF, 0x13, 0x83, 0x00, 0x62] + ([0xF8, extra] if extra else [0x78]))


def noise(lines):
    return bytes((n * 37 + 11) & 0xFF or 1 for n in range(lines * 40))


CODERS = {"MH": white_page_mh, "MMR": white_page_mmr, "NOISE": noise}


class ScriptedCaller(ScriptedEcmLine):
    def __init__(self, plan):
        self.plan = [dict(t) for t in plan]
        for t in self.plan:
            t.setdefault("ecm", False)
            t.setdefault("coding", "MH")
            t.setdefault("dcs_coding", "MH" if t["coding"] == "NOISE" else t["coding"])
            t.setdefault("after_data", [])
        self.last_page = max(t["page"] for t in self.plan)
        self.index = 0
        self.page_due = False
        self.last_sent = []
        super().__init__()
        self.log.update(told=[], answers=[])

    def current(self):
        return self.plan[self.index]

    answer = ScriptedEcmLine.answer_as_caller

    def has_data(self):
        return self.page_due

    def give_data(self, command):
        t = self.current()
        data = CODERS[t["coding"]](t["lines"])
        command = EOP if t["page"] == self.last_page else MPS
        self.page_due = False
        self.result(b"CONNECT")
        if t["ecm"]:
            fcd = [bytes([0xFF, 0x03, 0x06, n]) + data[n * FRAME_OCTETS:(n + 1) * FRAME_OCTETS]
                   for n in range((len(data) + FRAME_OCTETS - 1) // FRAME_OCTETS)]
            self.conn.sendall(stuffed(frame_stream(fcd + [bytes([0xFF, 0x03, 0x86])] * 3)))
            post = bytes([0xFF, 0x13, 0xBF, command, (t["page"] - 1) & 0xFF, 0, len(fcd) - 1])
        else:
            self.conn.sendall(stuffed(data))
            post = bytes([0xFF, 0x13, command])
        self.result(b"NO CARRIER")
        self.say(list(t["after_data"]) + [post])

    def say(self, frames):
        self.last_sent = [f for f in frames if f[2] != CRP[2] and f[2] != RR[2]] or self.last_sent
        self.due = list(frames)

    def train(self):
        t = self.current()
        self.say([TSI, dcs(t["ecm"], t["dcs_coding"])])

    def react(self, name, fif):
        if name == "DIS":
            self.train()
        elif name == "CFR":
            self.page_due = True
        elif name == "FTT":
            self.train()
        elif name == "CRP":
            self.say(self.last_sent)
        elif name in ("MCF", "RTP", "RTN", "ERR"):
            t = self.current()
            self.log["answers"].append(name)
            if name in ("MCF", "RTP"):
                self.log["told"].append(t["lines"])
            self.index += 1
            if self.index == len(self.plan):
                self.say([DCN])
            elif name in ("RTN", "RTP") or self.current()["ecm"] != t["ecm"]:
                self.train()
            else:
                self.page_due = True

