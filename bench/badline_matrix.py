#!/usr/bin/env python3
"""The bad-line matrix: fax sessions on impaired lines, every received page compared with the
page sent, tabulated per pair of fax machines and line condition.

Each call has a fresh iaxmodem pair joined by the impairment proxy (tests/fax/impairment.py,
seeded per call): audio packets lost, or bit errors on the samples, in both directions. Two fine
pages of 600 rows go per call. Every page the receiving side kept is decoded with libtiff
(tiffsplit, tifftopnm) and compared row by row with the page sent, after aligning the two (a lost
or added line counts once). faxbulk's captures give the most any one AT command was sent in a
session (a loop shows there).

    badline_matrix.py BUILD_DIR [--calls N] [--parallel N] [--pairs A,B] [--conditions A,B]

Prints the table and writes every call's figures to BUILD_DIR/badline/results.json (what the
calls printed: BUILD_DIR/badline/calls.log). Exits 1 when a faxbulk session sent one AT command
more than 50 times or faxbulk as the receiver kept more pages than were sent. A page the
receiver left in a file libtiff cannot read counts as kept with every row wrong.
"""
import argparse
import collections
import concurrent.futures
import difflib
import glob
import json
import os
import queue
import re
import shutil
import subprocess
import sys
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fax"))
import capturefile  # noqa: E402
import faxline  # noqa: E402
import hylafax  # noqa: E402
from fax_session_test import Case, OutputCollector, make_page, read_pbm, write_pbm  # noqa: E402

PAGES, ROWS = 2, 600
SESSION_S = 240            # a session on the worst line of the table ends within this
FIRST_COM, LAST_COM = 330, 339   # the matrix's lines, clear of the tests (below 300) and of the benches

CONDITIONS = collections.OrderedDict([
    ("clean", {}),
    ("0.5 % lost", {"drop": 0.005}),
    ("1 % lost", {"drop": 0.01}),
    ("2 % lost", {"drop": 0.02}),
    ("1e-5 bit errors", {"flip": 1e-5}),
    ("3e-5 bit errors", {"flip": 3e-5}),
])
PAIRS = ["faxbulk->efax", "efax->faxbulk", "efax->efax",
         "faxbulk ECM->HylaFAX", "HylaFAX->faxbulk ECM", "HylaFAX->HylaFAX ECM"]


def impairment(condition, seed):
    values = CONDITIONS[condition]
    both = lambda key: {"local": values[key], "remote": values[key]} if key in values else None  # noqa: E731
    return faxline.Impairment(seed=seed, drop=both("drop"), flip=both("flip"))


# ---- pages ---------------------------------------------------------------------------------

def inked(rows):
    black = [i for i, r in enumerate(rows) if any(r)]
    return rows[black[0]:black[-1] + 1] if black else []


def wrong_rows(sent, received):
    """Rows of the sent page that the received one lacks once both are aligned: a row lost,
    damaged or repeated in place of another counts once."""
    a, b = inked(sent), inked(received)
    matcher = difflib.SequenceMatcher(None, a, b, autojunk=False)
    return len(a) - sum(block.size for block in matcher.get_matching_blocks())


def tiff_pages(paths, folder):
    """Every page of the TIFF files, in order, as rows decoded by libtiff; None for a file or
    page libtiff cannot read (efax leaves such a file for a page it lost: no rows at all)."""
    pages = []
    for n, path in enumerate(paths):
        split = os.path.join(folder, "split%d-" % n)
        run = subprocess.run(["tiffsplit", path, split], capture_output=True, text=True)
        if run.returncode != 0:
            pages.append(None)
            continue
        for part in sorted(glob.glob(split + "*.tif")):
            pbm = part[:-4] + ".pbm"
            with open(pbm, "wb") as out:
                run = subprocess.run(["tifftopnm", part], stdout=out, stderr=subprocess.PIPE, text=True)
            pages.append(read_pbm(pbm)[1] if run.returncode == 0 else None)
    return pages


def source_files(case, pages):
    """The pages as PBM (for faxbulk) and as efix's TIFF (for efax and HylaFAX)."""
    pbms, tifs = [], []
    for i, rows in enumerate(pages):
        pbm, tif = case.path("src%d.pbm" % (i + 1)), case.path("src%d.tif" % (i + 1))
        write_pbm(pbm, rows)
        run = subprocess.run(["efix", "-i", "pbm", "-o", "tiffg3", pbm], capture_output=True)
        if run.returncode != 0:
            raise RuntimeError("efix could not make %s" % tif)
        with open(tif, "wb") as f:
            f.write(run.stdout)
        pbms.append(pbm)
        tifs.append(tif)
    return pbms, tifs


# ---- the two ends --------------------------------------------------------------------------

def wait(process, timeout_s):
    try:
        return process.wait(timeout=timeout_s)
    except subprocess.TimeoutExpired:
        faxline.stop_pid(process.pid)
        return None


def confirmed_in(summary):
    m = re.search(r"(\d+) of \d+ pages confirmed", summary)
    return int(m.group(1)) if m else 0


def efax_confirmed(case, log="efax-tx.log"):
    with open(case.path(log), errors="replace") as f:
        text = f.read()
    return len(re.findall(r"received (MCF|RTP)", text))


def start_efax(case, tty, args, log):
    out = open(case.path(log), "w")
    return subprocess.Popen(["efax", "-d", tty, "-o1", "-v", "ewinchmr"] + args,
                            stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)


def efax_receiver(case, line):
    receiver = start_efax(case, line.remote_tty, ["-l", "+1 555 0142", "-w", "-iS0=1", "-r", case.path("rx")],
                          "efax-rx.log")
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and receiver.poll() is None:
        with open(case.path("efax-rx.log"), errors="replace") as f:
            if "waiting for activity" in f.read():
                break
        time.sleep(0.05)
    return receiver


def faxbulk_receiver(case):
    env = dict(os.environ, TRELWIN_BUILD_DIR=case.build)
    receiver = subprocess.Popen(
        case.faxbulk_args(["fax", "receive", case.port, case.windows_path("received.tif"), "--timeout",
                           str(SESSION_S), "--capture", case.windows_path("session.cap")]),
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    err = OutputCollector(receiver.stderr)
    if not err.wait_for("waiting for a call", 30):
        faxline.stop_pid(receiver.pid)
        raise RuntimeError("faxbulk fax receive never waited for a call")
    return receiver, err


def faxbulk_send(case, pbms, timeout_s=SESSION_S + 30):
    run = case.faxbulk(["fax", "send", case.port, "5551212"] + pbms +
                       ["--fine", "--no-header", "--timeout", str(SESSION_S), "--capture", case.path("session.cap")],
                       timeout=timeout_s)
    return run.returncode == 0, confirmed_in(run.stdout), run.stdout.strip()


def call_faxbulk_to_efax(case, line, pbms, tifs):
    receiver = efax_receiver(case, line)
    try:
        ok, confirmed, summary = faxbulk_send(case, pbms)
        wait(receiver, 60)
    finally:
        faxline.stop_pid(receiver.pid)
    return ok, confirmed, sorted(glob.glob(case.path("rx.[0-9][0-9][0-9]"))), summary


def call_efax_to_faxbulk(case, line, pbms, tifs):
    receiver, err = faxbulk_receiver(case)
    sender = start_efax(case, line.remote_tty, ["-l", "+1 555 0142", "-h", "", "-t", "5551212"] + tifs,
                        "efax-tx.log")
    try:
        out, _ = receiver.communicate(timeout=SESSION_S + 30)
        wait(sender, 60)
    finally:
        faxline.stop_pid(sender.pid)
        faxline.stop_pid(receiver.pid)
    files = [case.path("received.tif")] if os.path.exists(case.path("received.tif")) else []
    return receiver.returncode == 0, confirmed_in(out), files, out.strip()


def call_efax_to_efax(case, line, pbms, tifs):
    receiver = efax_receiver(case, line)
    sender = start_efax(case, line.local_tty, ["-l", "+1 555 0100", "-h", "", "-t", "5551212"] + tifs,
                        "efax-tx.log")
    try:
        code = wait(sender, SESSION_S)
        wait(receiver, 60)
    finally:
        faxline.stop_pid(sender.pid)
        faxline.stop_pid(receiver.pid)
    # efax logs each MCF it hears, also one repeated for a command it repeated.
    confirmed = min(efax_confirmed(case), len(tifs))
    return code == 0, confirmed, sorted(glob.glob(case.path("rx.[0-9][0-9][0-9]"))), "efax exit %s" % code


def wait_quietly(wait, *args):
    """A wait for HylaFAX that a bad line may keep from ending well: the row records what came."""
    try:
        wait(*args)
    except RuntimeError:
        pass


def call_faxbulk_to_hylafax(case, line, pbms, tifs):
    with hylafax.HylaFax(line, case.folder) as fax:
        fax.answer()
        ok, confirmed, summary = faxbulk_send(case, pbms)
        wait_quietly(fax.wait_for_session_end, 60)
        return ok, confirmed, fax.received_pages(), summary


def hylafax_job(fax, job):
    wait_quietly(fax.wait_for_job, job, SESSION_S)
    state = fax.job_state(job)
    return state.get("state") == "7", int(state.get("npages", "0") or 0), "job %s" % state.get("status", "")


def call_hylafax_to_faxbulk(case, line, pbms, tifs):
    with hylafax.HylaFax(line, case.folder) as fax:
        fax.serve()
        receiver, _ = faxbulk_receiver(case)
        try:
            job = fax.sendfax("5551212", tifs, extra=["-m"])
            out, _ = receiver.communicate(timeout=SESSION_S + 30)
            hylafax_job(fax, job)
        finally:
            faxline.stop_pid(receiver.pid)
        files = [case.path("received.tif")] if os.path.exists(case.path("received.tif")) else []
        return receiver.returncode == 0, confirmed_in(out), files, out.strip()


def call_hylafax_to_hylafax(case, line, pbms, tifs):
    with hylafax.HylaFax(line, case.folder) as answering, \
            hylafax.HylaFax(line, case.folder, number="+1 555 0100", side="local") as sending:
        answering.answer()
        sending.serve()
        job = sending.sendfax("5551212", tifs, extra=["-m"])
        ok, confirmed, status = hylafax_job(sending, job)
        wait_quietly(answering.wait_for_session_end, 60)
        return ok, confirmed, answering.received_pages(), status


CALLS = dict(zip(PAIRS, [call_faxbulk_to_efax, call_efax_to_faxbulk, call_efax_to_efax,
                         call_faxbulk_to_hylafax, call_hylafax_to_faxbulk, call_hylafax_to_hylafax]))


# ---- one call ------------------------------------------------------------------------------

def most_repeated_command(case):
    path = case.path("session.cap")
    if not os.path.exists(path):
        return None
    text = capturefile.stream(capturefile.read_capture(path), "T")
    counts = collections.Counter(re.findall(rb"AT([^\r]*)\r", text))
    return counts.most_common(1)[0][1] if counts else 0


def run_call(build, com, pair, condition, index, seed):
    name = "badline-matrix/%s/%s/%d" % (re.sub(r"\W+", "_", pair), re.sub(r"\W+", "_", condition), index)
    case = Case(name, build, com)
    pages = [make_page(seed * 10 + i, ROWS) for i in range(PAGES)]
    result = {"pair": pair, "condition": condition, "run": index, "seed": seed}
    start = time.monotonic()
    try:
        pbms, tifs = source_files(case, pages)
        with faxline.FaxLine(build, name, com, impairment(condition, seed)) as line:
            ok, confirmed, files, summary = CALLS[pair](case, line, pbms, tifs)
        result.update(ok=ok, confirmed=confirmed, summary=summary)
        received = tiff_pages(files, case.folder)
        wrong = [ROWS if rows is None or i >= len(pages) else wrong_rows(pages[i], rows)
                 for i, rows in enumerate(received)]
        result.update(kept=len(received), exact=wrong.count(0), wrong=wrong)
    except Exception as e:  # noqa: BLE001 - a call that breaks is a row of the table, not the end of the run
        result.update(ok=False, kept=0, exact=0, wrong=[], summary="error: %s" % e,
                      trace=traceback.format_exc()[-1500:])
        result.setdefault("confirmed", 0)
    result["max_same_command"] = most_repeated_command(case)
    result["seconds"] = round(time.monotonic() - start, 1)
    return result


# ---- the table -----------------------------------------------------------------------------

def cell(results):
    """'3/3 ok, 6/6 kept, 6 exact, worst 0' for the calls of one pair and condition."""
    if not results:
        return ""
    ok = sum(1 for r in results if r["ok"])
    kept = sum(r["kept"] for r in results)
    exact = sum(r["exact"] for r in results)
    worst = max([w for r in results for w in r["wrong"]] or [0])
    confirmed = sum(r["confirmed"] for r in results)
    text = "%d/%d ok, %d/%d confirmed, %d kept, %d exact" % (ok, len(results), confirmed, PAGES * len(results),
                                                           kept, exact)
    if kept > exact:
        text += ", worst %d rows" % worst
    if any(r["kept"] > PAGES for r in results):
        text += ", **more pages than sent**"
    return text


def table(results, pairs, conditions):
    lines = ["| condition | " + " | ".join(pairs) + " |", "|---|" + "---|" * len(pairs)]
    for condition in conditions:
        row = [cell([r for r in results if r["pair"] == pair and r["condition"] == condition]) for pair in pairs]
        lines.append("| %s | %s |" % (condition, " | ".join(row)))
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description="the bad-line matrix")
    parser.add_argument("build")
    parser.add_argument("--calls", type=int, default=3)
    parser.add_argument("--parallel", type=int, default=4)
    parser.add_argument("--pairs", default=",".join(PAIRS))
    parser.add_argument("--conditions", default=",".join(CONDITIONS))
    parser.add_argument("--first-com", type=int, default=FIRST_COM, help="the first of the COM ports taken")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    pairs = [p for p in args.pairs.split(",") if p]
    conditions = [c for c in args.conditions.split(",") if c]
    unknown = [p for p in pairs if p not in PAIRS] + [c for c in conditions if c not in CONDITIONS]
    if unknown:
        sys.stderr.write("badline_matrix: unknown pair or condition %s (pairs: %s; conditions: %s)\n"
                         % (unknown, ", ".join(PAIRS), ", ".join(CONDITIONS)))
        return 2
    for tool in ["iaxmodem", "efax", "efix", "tiffsplit", "tifftopnm", "faxgetty", "faxq", "hfaxd", "sendfax"]:
        if shutil.which(tool) is None:
            sys.stderr.write("%s is missing (./run setup installs it)\n" % tool)
            return 1
    parallel = max(1, min(args.parallel, LAST_COM - args.first_com + 1))
    coms = queue.Queue()
    for com in range(args.first_com, args.first_com + parallel):
        coms.put(com)

    def one(job):
        pair, condition, index, seed = job
        com = coms.get()
        try:
            result = run_call(build, com, pair, condition, index, seed)
        finally:
            coms.put(com)
        sys.stderr.write("badline: %-22s %-16s #%d: %s kept %d exact %d wrong %s, AT max %s, %.0f s\n"
                         % (pair, condition, index, "ok" if result["ok"] else "FAILED", result["kept"],
                            result["exact"], result["wrong"], result["max_same_command"], result["seconds"]))
        return result

    jobs = [(pair, condition, index, 1000 + 100 * ci + 10 * pi + index)
            for ci, condition in enumerate(conditions) for index in range(args.calls)
            for pi, pair in enumerate(pairs)]
    start = time.monotonic()
    folder = os.path.join(build, "badline")
    os.makedirs(folder, exist_ok=True)
    # What the calls print (each faxbulk run's output) goes to a log; the table to stdout.
    table_out, sys.stdout = sys.stdout, open(os.path.join(folder, "calls.log"), "w")
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=parallel) as pool:
            results = list(pool.map(one, jobs))
    finally:
        sys.stdout.close()
        sys.stdout = table_out
    with open(os.path.join(folder, "results.json"), "w") as f:
        json.dump(results, f, indent=1)
    print("Bad-line matrix: %d calls per condition, %d fine pages of %d rows per call, %d calls at a time, "
          "%.0f s" % (args.calls, PAGES, ROWS, parallel, time.monotonic() - start))
    print("(ok: the session ended well; confirmed: pages the sender was told were good; kept: pages the "
          "receiver wrote; exact: of those, identical row for row; worst: most rows wrong in a kept page)\n")
    print(table(results, pairs, conditions))
    worst_command = max([r["max_same_command"] or 0 for r in results] or [0])
    print("\nThe most any AT command was sent in one faxbulk session: %d times (limit 50)" % worst_command)
    broken = [r for r in results if r["summary"].startswith("error:")]
    for r in broken:
        print("call %s / %s #%d broke: %s" % (r["pair"], r["condition"], r["run"], r["summary"].splitlines()[0]))
    duplicated = [r for r in results if "faxbulk" in r["pair"].split("->")[1] and r["kept"] > PAGES]
    for r in duplicated:
        print("faxbulk kept more pages than were sent: %s / %s #%d" % (r["pair"], r["condition"], r["run"]))
    return 1 if worst_command > 50 or duplicated else 0


if __name__ == "__main__":
    sys.exit(main())
