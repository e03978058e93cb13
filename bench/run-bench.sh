#!/usr/bin/env bash
# Runs the benchmark program under Wine in the build's prefix and prints its table, then the
# timeline page's row (timeline-bench.py: a 200,000-line log's page in headless Chromium) and
# the fax section (fax_bench.py: whole sessions over iaxmodem pairs against efax; coding_bench.py:
# a 5-page document in MH, MR and MMR to efax and HylaFAX; operator_bench.py: a 50-page document
# with the defaults to efax and HylaFAX, 200 calls in a row to fax receive --calls forever) and the scale
# section (scale_bench.py: up to 128 sessions at once, threads and processes, logging on and off)
# and the T.38 section (t38_bench.py: a document over T.38 against iaxmodem, 64 T.38 sessions at once)
# (run-bench.sh <build> --scale [ARGS]: the scale section alone, ARGS as scale_bench.py takes them;
#  run-bench.sh <build> --breakdown: the cost of each system operation instead).
set -euo pipefail
build=${1:?build folder}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export TRELWIN_BUILD_DIR="$build"
# TRELWIN_LIBRARY_BEFORE=FOLDER (a Unix path): a trelwinfax32.dll built before this one, beside a
# trelwin32.dll; the lone writer's row is compared with it. Wine reaches / as Z:.
if [ -n "${TRELWIN_LIBRARY_BEFORE:-}" ]; then
  export TRELWIN_LIBRARY_BEFORE="Z:${TRELWIN_LIBRARY_BEFORE//\//\\}"
fi
if [ "${2:-}" = --scale ]; then
  exec python3 "$here/scale_bench.py" "$build" "${@:3}"
fi
if [ $# -gt 1 ]; then
  exec "$here/../tests/support/wine-run" "$build/bin/reference/trelwin_bench.exe" "${@:2}"
fi
status=0
"$here/../tests/support/wine-run" "$build/bin/reference/trelwin_bench.exe" || status=$?
python3 "$here/timeline-bench.py" "$build" || status=$?
python3 "$here/fax_bench.py" "$build" || status=$?
python3 "$here/coding_bench.py" "$build" || status=$?
python3 "$here/operator_bench.py" "$build" || status=$?
python3 "$here/scale_bench.py" "$build" || status=$?
python3 "$here/t38_bench.py" "$build" || status=$?
exit $status
