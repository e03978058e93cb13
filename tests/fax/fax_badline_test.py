#!/usr/bin/env python3
"""Fax sessions on a bad line: faxbulk.exe under Wine against efax, the two iaxmodems joined by
the impairment proxy (impairment.py), which loses, damages or silences chosen audio.

    fax_badline_test.py CASE BUILD_DIR COM_NUMBER
"""
import collections
import math
import os
import re
import socket
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capturefile  # noqa: E402
import faxline  # noqa: E402
import scriptedmodem  # noqa: E402
from fax_session_test import (EFAX_SESSION_S, OutputCollector, check, dcs_rates, efix_to_pbm,  # noqa: E402
                              make_page, same_bitmap, session_script_main, wait_exit, write_pbm)

# No AT command goes more often than this in a session: more is a loop, not a protocol.
MAX_SAME_COMMAND = 50
# The answering side's transmissions in order: CED, CSI+DIS, CFR, MCF to page 1.
ANSWERER_MCF_TO_PAGE_1 = 4
# Page data of these pages lasts longer than this many 20 ms packets; V.21 frames and the
# training check never do: impairing only beyond it hits page data alone.
PAGE_DATA_AFTER_PACKETS = 160

FCF_NAMES = {0x80: "DIS", 0x82: "DCS", 0x84: "CFR", 0x44: "FTT", 0x4E: "MPS", 0x2E: "EOP", 0x1E: "EOM",
             0x8C: "MCF", 0x4C: "RTN", 0xCC: "RTP", 0xFA: "DCN", 0x40: "CSI", 0x42: "TSI", 0xBE: "PPS",
             0xBC: "PPR"}


def at_commands(records):
    """Every AT command the session sent, in order."""
    text = capturefile.stream(records, "T")
    return [m.decode(errors="replace") for m in re.findall(rb"AT([^\r]*)\r", text)]


def check_no_command_loop(records):
    counts = collections.Counter(at_commands(records))
    worst = counts.most_common(1)
    check(not worst or worst[0][1] <= MAX_SAME_COMMAND,
          "AT%s sent %d times in one session" % worst[0] if worst else "")
    return counts


def ordered_frames(records):
    """('T'|'R', name) for every frame, in the order the capture holds them."""
    out = []
    pending = {"T": b"", "R": b""}
    for _, direction, data in records:
        pending[direction] += data
        found = capturefile.frames([(0, direction, pending[direction])], direction)
        end = pending[direction].rfind(b"\x10\x03")
        if found and end >= 0:
            out += [(direction, FCF_NAMES.get(f[2] & 0xFE, hex(f[2]))) for f in found]
            pending[direction] = pending[direction][end + 2:]
    return out


def source_pages(case, count, height, seed):
    """count pages as PBM rows and as efix's TIFF files for efax to send."""
    pages, files = [], []
    for i in range(count):
        rows = make_page(seed + i, height)
        pbm, tif = case.path("src%d.pbm" % (i + 1)), case.path("src%d.tif" % (i + 1))
        write_pbm(pbm, rows)
        run = subprocess.run(["efix", "-i", "pbm", "-o", "tiffg3", pbm], capture_output=True)
        check(run.returncode == 0, "efix could not make the TIFF page")
        with open(tif, "wb") as f:
            f.write(run.stdout)
        pages.append(rows)
        files.append(tif)
    return pages, files


def receive_from_efax(case, line, files, extra=()):
    """faxbulk fax receive while efax sends files; (exit, stdout, stderr, efax's exit)."""
    env = dict(os.environ, TRELWIN_BUILD_DIR=case.build)
    receiver = subprocess.Popen(
        case.faxbulk_args(["fax", "receive", case.port, case.windows_path("received.tif"), "--timeout", "150",
                           "--capture", case.windows_path("session.cap")] + list(extra)),
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    err = OutputCollector(receiver.stderr)
    efax = None
    try:
        check(err.wait_for("waiting for a call", 30), "faxbulk fax receive never waited for a call")
        efax = case.efax(line.remote_tty, ["-l", "+1 555 0142", "-h", "", "-t", "5551212"] + files)
        out = receiver.stdout.read()
        receiver.wait(timeout=EFAX_SESSION_S)
        err.join(5)
        efax_code = wait_exit(efax, 60, "efax")
    finally:
        if efax is not None:
            faxline.stop_pid(efax.pid)
        faxline.stop_pid(receiver.pid)
    sys.stdout.write(err.text + out + case.efax_log()[-2500:])
    return receiver.returncode, out, err.text, efax_code


def received_pages(case):
    """How many pages received.tif holds (libtiff's count), each decoded to PBM by efix."""
    info = subprocess.run(["tiffinfo", case.path("received.tif")], capture_output=True, text=True)
    check(info.returncode == 0, "libtiff cannot read received.tif: %s" % info.stderr.strip())
    count = info.stdout.count("TIFF Directory")
    efix_to_pbm(case.path("received.tif"), case.path("received.%03d.pbm"))
    return count


# ---- the cases -----------------------------------------------------------------------------

def case_mcf_lost(case, line):
    """The caller never hears our MCF to page 1 and repeats MPS: the page stays one page."""
    pages, files = source_pages(case, 2, 300, seed=1900)
    code, out, err, efax_code = receive_from_efax(case, line, files)
    report = line.proxy.report()
    records = capturefile.read_capture(case.path("session.cap"))
    frames = ordered_frames(records)
    sys.stdout.write("frames: %s\nproxy: %s\n" % (" ".join("%s %s" % f for f in frames), report["local"]))
    check(report["local"]["silenced_packets"] > 0, "the proxy silenced nothing")
    # How iaxmodem carries the call: slinear audio in mini frames of 160 16-bit samples (20 ms),
    # signalling in full frames; the proxy's view of the call must be that.
    check(all(report[side]["payload_bytes"] == [320] and report[side]["full_frames"] > 0 for side in report),
          "the call's audio is not 20 ms slinear mini frames beside full frames: %s" % report)
    # The capture shows the loss: MCF sent, the same MPS again.
    first_mcf = frames.index(("T", "MCF")) if ("T", "MCF") in frames else -1
    check(first_mcf >= 0 and ("R", "MPS") in frames[first_mcf + 1:first_mcf + 3],
          "the caller did not repeat MPS after the silenced MCF: %s" % frames)
    check(("T", "RTN") not in frames, "the repeated MPS was answered RTN")
    check_no_command_loop(records)
    check(code == 0 and efax_code == 0, "faxbulk exited %d, efax %d" % (code, efax_code))
    check("2 of 2 pages confirmed" in out, "no summary of 2 of 2 pages confirmed")
    count = received_pages(case)
    check(count == 2, "received.tif holds %d pages for 2 sent" % count)
    for i, rows in enumerate(pages):
        same_bitmap(rows, case.path("received.%03d.pbm" % (i + 1)), "received page %d" % (i + 1))


def receive_from_script(case, modem, extra=()):
    """faxbulk fax receive from a scripted modem behind tcp:; (exit, stdout, stderr, capture)."""
    run = case.faxbulk(["fax", "receive", "tcp:127.0.0.1:%d" % modem.port, case.windows_path("received.tif"),
                        "--timeout", "120", "--capture", case.windows_path("session.cap")] + list(extra))
    modem.finish()
    sys.stdout.write("scripted modem: %d commands, %d cancels, responses %s, error %s\n"
                     % (len(modem.log["commands"]), modem.log["cancels"], modem.log["responses"], modem.error))
    return run, capturefile.read_capture(case.path("session.cap"))


def case_result_in_place_of_frame(case, _line):
    """CONNECT, then NO CARRIER where the caller's frame was due: a result, not frame octets."""
    modem = scriptedmodem.ScriptedModem(pages=1, lines=50, carrier_drop_at=2)
    run, records = receive_from_script(case, modem)
    commands = modem.log["commands"]
    check(modem.log["cancels"] == 0, "faxbulk cancelled %d times: it read NO CARRIER as frame octets"
          % modem.log["cancels"])
    check(commands.count("AT+FRH=3") >= 3 and commands[commands.index("AT+FRH=3") + 1] == "AT+FRH=3",
          "AT+FRH=3 was not asked again at once after NO CARRIER: %s" % commands[:12])
    check(run.returncode == 0 and "1 of 1 pages confirmed" in run.stdout, "the session did not go on to its page")
    check("not a T.30 frame" not in run.stderr, "result text was taken for a frame")
    check_no_command_loop(records)


def case_hang_up(case, _line):
    """The call ends after page 2's data: faxbulk stops, names the cause, loops on nothing, and
    keeps page 1, which it had confirmed."""
    modem = scriptedmodem.ScriptedModem(pages=3, lines=50, hang_up_after=2)
    run, records = receive_from_script(case, modem)
    check_no_command_loop(records)
    after = modem.log["commands"][modem.log.get("hung_up_at", 0):]
    check(after.count("AT+FRH=3") <= 2, "AT+FRH=3 sent %d times after the call ended" % after.count("AT+FRH=3"))
    check(run.returncode == 12, "exit %d, not 12" % run.returncode)
    check("the call ended" in run.stdout and "NO CARRIER" in run.stdout,
          "the summary does not name the end of the call: %s" % run.stdout)
    check(tiff_pages(case.path("received.tif")) == 1, "received.tif does not hold the one page confirmed")


def send_page_to_answering_efax(case, line, rows):
    """faxbulk sends the page (with a capture) to efax answering on the far modem; efax is stopped
    whatever happens."""
    write_pbm(case.path("page.pbm"), rows)
    efax = case.efax_answering(line)
    try:
        run = case.faxbulk(["fax", "send", case.port, "5551212", case.path("page.pbm"), "--no-header", "--capture",
                            case.path("session.cap")])
        wait_exit(efax, 60, "efax")
    finally:
        faxline.stop_pid(efax.pid)
    return run


def case_line_dead_after_page(case, line):
    """Nothing faxbulk sends after its page reaches efax: efax gives up and hangs up while faxbulk
    waits for the answer to EOP. faxbulk ends at the hang-up, names it, loops on nothing."""
    run = send_page_to_answering_efax(case, line, make_page(2020, 200))
    report = line.proxy.report()
    sys.stdout.write(case.efax_log()[-1500:] + "\nproxy: %s\n" % report["local"])
    records = capturefile.read_capture(case.path("session.cap"))
    check("received EOP" not in case.efax_log(), "efax heard EOP: the line was not dead after the page")
    check_no_command_loop(records)
    check(run.returncode == 12, "exit %d, not 12" % run.returncode)
    check("the call ended" in run.stdout, "the summary does not name the end of the call: %s" % run.stdout)


def proxy_passes(impairment, packets, folder):
    """What arrives at the remote modem's port when the local one sends packets through a proxy."""
    local, remote = socket.socket(socket.AF_INET, socket.SOCK_DGRAM), socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    local.bind(("127.0.0.1", 0))
    remote.bind(("127.0.0.1", 0))
    remote.settimeout(10)
    ports = [faxline.free_udp_port(), faxline.free_udp_port()]
    proxy = faxline.LineProxy(folder, impairment, (ports[0], local.getsockname()[1]),
                              (ports[1], remote.getsockname()[1]))
    end = full_frame(0xFFFFFFFF)  # full frames always pass, in order: the last one ends the run
    arrived = []
    try:
        check(proxy.wait_ready(), "the proxy did not start")
        for packet in packets + [end]:
            local.sendto(packet, ("127.0.0.1", ports[0]))
            time.sleep(0.001)  # a pace the socket buffers take, as a modem's 20 ms would be
        while not arrived or arrived[-1] != end:
            arrived.append(remote.recv(65536))
        arrived.pop()
    finally:
        proxy.stop()  # its last report is complete
        local.close()
        remote.close()
    return arrived, proxy.report()


def mini_frame(number, loud):
    samples = [int(8000 * math.sin(i * 2 * math.pi * 1800 / 8000)) if loud else 0 for i in range(160)]
    return struct.pack(">HH", 0x0002, number & 0xFFFF) + struct.pack(">160h", *samples)


def full_frame(number):
    return struct.pack(">HHIBBBB", 0x8002, 0x0001, number, 0, 0, 6, 4) + b"signalling"


def case_proxy(case, _line):
    """The proxy on synthetic IAX2 traffic: bursts of 10 loud packets, 4 quiet between them,
    full frames among them; each impairment touches only what it says."""
    packets, kinds = [], []
    for burst in range(5):
        for i in range(14):
            packets.append(mini_frame(len(packets), i < 10))
            kinds.append(("mini", burst, i < 10))
        packets.append(full_frame(burst))
        kinds.append(("full", burst, False))
    folder = case.path("proxy")
    os.makedirs(folder)
    clean, report = proxy_passes(faxline.Impairment(seed=1), packets, folder)
    check(clean == packets, "at 0 %% the proxy changed the traffic (%d of %d packets arrived)" % (len(clean), len(packets)))
    check([b[1] for b in report["local"]["bursts"]] == [10] * 5, "bursts counted wrong: %s" % report["local"]["bursts"])

    lossy, report = proxy_passes(faxline.Impairment(seed=1, drop={"local": 0.5}), packets, folder)
    again, _ = proxy_passes(faxline.Impairment(seed=1, drop={"local": 0.5}), packets, folder)
    fulls = [p for p, k in zip(packets, kinds) if k[0] == "full"]
    check([p for p in lossy if p[0] & 0x80] == fulls, "a full frame was dropped or changed")
    minis = len(packets) - len(fulls)
    check(0.3 * minis < report["local"]["dropped"] < 0.7 * minis and len(lossy) == len(packets) - report["local"]["dropped"],
          "half the audio dropped? %d of %d" % (report["local"]["dropped"], minis))
    check(lossy == again, "the same seed dropped other packets")

    flipped, report = proxy_passes(faxline.Impairment(seed=1, flip={"local": 0.01}), packets, folder)
    check(len(flipped) == len(packets), "bit errors lost packets")
    differing = sum(bin(a ^ b).count("1") for p, q in zip(packets, flipped) for a, b in zip(p, q))
    check(differing == report["local"]["bits_flipped"] and 0.5 < differing / (minis * 320 * 8 * 0.01) < 1.5,
          "%d bits differ, %d flipped, about %d due" % (differing, report["local"]["bits_flipped"], minis * 25.6))
    check(all(p[:4] == q[:4] for p, q in zip(packets, flipped)) and
          all(p == q for p, q, k in zip(packets, flipped, kinds) if k[0] == "full"), "bits flipped outside the samples")

    late, _ = proxy_passes(faxline.Impairment(seed=1, drop={"local": 1.0}, from_packet=5), packets, folder)
    # A burst's first five packets pass, and the silence after it once the burst has ended.
    check(late == [p for i, p in enumerate(packets) if i % 15 not in range(5, 11)],
          "--from-packet 5 dropped other packets than a burst's later ones")

    silenced, report = proxy_passes(faxline.Impairment(seed=1, silence={"local": 2}), packets, folder)
    for sent, got, (kind, burst, loud) in zip(packets, silenced, kinds):
        expected = sent[:4] + bytes(320) if kind == "mini" and burst == 1 and loud else sent
        check(got == expected, "burst %d packet: silenced %s" % (burst + 1, got != sent))


def case_page_refused_receive(case, line):
    """Page data hit hard: faxbulk refuses the page (RTN) as its policy says, keeps nothing, and
    its summary says what happened to the page."""
    _, files = source_pages(case, 1, 600, seed=1905)
    code, out, err, _ = receive_from_efax(case, line, files)
    records = capturefile.read_capture(case.path("session.cap"))
    check_no_command_loop(records)
    check("refused (RTN: " in err, "no page judged refused in the progress")
    check(("T", "RTN") in ordered_frames(records), "faxbulk sent no RTN")
    check(code == 14, "exit %d, not 14 (a page refused, never confirmed)" % code)
    check(re.search(r"0 of 1 pages confirmed \(page 1 refused( twice| \d+ times)? \(RTN\)\)", out),
          "the summary does not tell the refused page: %s" % out)
    check(not os.path.exists(case.path("received.tif")), "a refused page was written")


def case_page_refused_send(case, line):
    """efax refuses every sending of the page: faxbulk retrains, steps the rate down, sends it
    twice more, then stops and says so."""
    run = send_page_to_answering_efax(case, line, make_page(2021, 1200))
    sys.stdout.write(case.efax_log()[-1200:])
    records = capturefile.read_capture(case.path("session.cap"))
    check_no_command_loop(records)
    frames = ordered_frames(records)
    check(frames.count(("R", "RTN")) == 3 and frames.count(("T", "DCS")) >= 3,
          "not three sendings each answered RTN, each after training: %s" % frames)
    rates = dcs_rates(case.path("session.cap"))
    check(len(rates) >= 3 and rates[-1] < rates[0], "the rate was not stepped down: DCS rates %s" % rates)
    check("stepping down" in run.stderr, "faxbulk did not say it stepped down")
    check(run.returncode == 14, "exit %d, not 14" % run.returncode)
    check("0 of 1 pages confirmed (page 1 refused 3 times (RTN))" in run.stdout, "summary: %s" % run.stdout)


def faxbulk_memory_kb(port):
    """VmHWM (peak) and VmRSS of the faxbulk.exe process serving port, or None."""
    for pid in os.listdir("/proc"):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmdline = f.read()
            if b"faxbulk.exe" not in cmdline or b"127.0.0.1:%d" % port not in cmdline:
                continue
            with open("/proc/%s/status" % pid) as f:
                status = dict(l.split(":", 1) for l in f if ":" in l)
            return int(status["VmHWM"].split()[0]), int(status["VmRSS"].split()[0])
        except (OSError, ValueError, KeyError):
            continue
    return None


def tiff_pages(path):
    """The pages libtiff finds in path, or None when it is no readable TIFF file."""
    info = subprocess.run(["tiffinfo", path], capture_output=True, text=True)
    return info.stdout.count("TIFF Directory") if info.returncode == 0 and not info.stderr.strip() else None


def case_page_limit(case, _line):
    """A caller that sends more pages than --max-pages allows, each of 65,535 lines: faxbulk keeps
    the pages it may take, writing each as it is confirmed (the file a whole TIFF file whenever a
    reader looks), ends the call with the documented code, and holds one page at a time."""
    limit, pages, lines = 8, 12, 65535
    page_bytes = lines * 1728 // 8
    modem = scriptedmodem.ScriptedModem(pages=pages, lines=lines)
    env = dict(os.environ, TRELWIN_BUILD_DIR=case.build)
    output = case.path("received.tif")
    receiver = subprocess.Popen(
        case.faxbulk_args(["fax", "receive", "tcp:127.0.0.1:%d" % modem.port, case.windows_path("received.tif"),
                           "--timeout", "300", "--max-pages", str(limit)]),
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
    collected = OutputCollector(receiver.stdout)
    baseline, peak, seen = None, None, []
    try:
        while receiver.poll() is None:
            memory = faxbulk_memory_kb(modem.port)
            if memory:
                peak = memory[0]
                baseline = baseline or memory[1]
            if os.path.exists(output):
                seen.append(tiff_pages(output))
            time.sleep(0.02)
        modem.finish()
        collected.join(10)
    finally:
        faxline.stop_pid(receiver.pid)
    sys.stdout.write(collected.text)
    sys.stdout.write("readers saw pages %s; memory %s -> %s kB\n" % (sorted(set(seen), key=str), baseline, peak))
    check(receiver.returncode == 15, "exit %d, not 15 (the page limit)" % receiver.returncode)
    check("%d pages it may take" % limit in collected.text, "no message naming the limit")
    check(None not in seen and seen == sorted(seen), "a reader found no valid TIFF file, or pages went: %s" % seen)
    check(tiff_pages(output) == limit, "received.tif holds %s pages, not %d" % (tiff_pages(output), limit))
    info = subprocess.run(["tiffinfo", output], capture_output=True, text=True).stdout
    check(info.count("Image Length: %d" % lines) == limit, "a page lost lines")
    check(peak is not None and baseline is not None, "faxbulk's memory was never read")
    check((peak - baseline) * 1024 < limit * page_bytes // 2,
          "faxbulk grew by %d kB taking %d pages of %d kB each" % (peak - baseline, limit, page_bytes // 1024))


# Each case with the impairment of its line (None: a plain line, or none used).
CASES = {
    "mcf_lost": (case_mcf_lost, faxline.Impairment(seed=19, silence={"local": ANSWERER_MCF_TO_PAGE_1})),
    "result_in_place_of_frame": (case_result_in_place_of_frame, None),
    "hang_up": (case_hang_up, None),
    # The caller's transmissions: CNG, TSI+DCS, TCF, page 1, EOP.
    "line_dead_after_page": (case_line_dead_after_page, faxline.Impairment(seed=20, silence={"local": "5+"})),
    "proxy": (case_proxy, None),
    # Page data only (a burst's packets from the 160th on), hit hard in the caller's direction;
    # for efax as the receiver not the end of the page, or it waits for the rest of it.
    "page_refused_receive": (case_page_refused_receive,
                             faxline.Impairment(seed=5, drop={"remote": 0.3}, from_packet=PAGE_DATA_AFTER_PACKETS)),
    "page_refused_send": (case_page_refused_send,
                          faxline.Impairment(seed=6, drop={"local": 0.3}, from_packet=PAGE_DATA_AFTER_PACKETS,
                                             to_packet=PAGE_DATA_AFTER_PACKETS + 80)),
    "page_limit": (case_page_limit, None),
}


def run_on_badline(case, name):
    run, impairment = CASES[name]
    if impairment is None:
        run(case, None)  # a scripted modem, or the proxy alone: no line
        return
    with faxline.FaxLine(case.build, "badline-" + name, case.com, impairment) as line:
        run(case, line)


def main():
    return session_script_main("fax_badline_test.py", CASES, ["iaxmodem", "efax", "efix", "tiffinfo"],
                               run_on_badline, extra_errors=[RuntimeError])


if __name__ == "__main__":
    sys.exit(main())
