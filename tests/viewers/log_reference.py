"""An independent reading of a log for the checks: its lines (with the size-limit message,
which has no line end, split from what follows it) and its calls, paired per process and
thread by function name."""
import re

from viewer_support import log_lines

LIMIT = re.compile(r"^(\*\*\* FILE SIZE LIMIT REACHED, LOGGING DISABLED FOR .* MODULE \*\*\*)(.+)$")
PID = re.compile(r"\[(\d+)\] ")
TID = re.compile(r"\{tid: 0x([0-9A-F]+)\} ")
MARKER = re.compile(r"\((->|<-)\) (?:\(IP\) )?\s*(\S+)")
DURATION = re.compile(r"\(Dur: (\d+) us\)\s*$")


def split_lines(path):
    lines = []
    for line in log_lines(path):
        cut = LIMIT.match(line)
        lines.extend([cut.group(1), cut.group(2)] if cut else [line])
    return lines


def calls(lines):
    """{entry line number: (exit line number, name, Dur in us or None)} and the unpaired count."""
    open_calls, paired, unpaired = {}, {}, 0
    for number, line in enumerate(lines, 1):
        marker = MARKER.search(line)
        if not marker:
            continue
        pid, tid = PID.search(line[:marker.start()]), TID.search(line[:marker.start()])
        lane = (pid.group(1) if pid else None, tid.group(1) if tid else None)
        stack = open_calls.setdefault(lane, [])
        if marker.group(1) == "->":
            stack.append((marker.group(2), number))
            continue
        names = [name for name, _ in stack]
        if marker.group(2) not in names:
            unpaired += 1
            continue
        at = len(names) - 1 - names[::-1].index(marker.group(2))
        unpaired += len(stack) - at - 1
        name, entry = stack[at]
        del stack[at:]
        duration = DURATION.search(line)
        paired[entry] = (number, name, int(duration.group(1)) if duration else None)
    return paired, unpaired + sum(len(stack) for stack in open_calls.values())
