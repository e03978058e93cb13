#!/usr/bin/env bash
# ./run demo: drives faxbulk.exe through trelwinfax32.dll against the loop device and a
# TCP echo peer on 127.0.0.1, with logging turned on through the registry of the
# project's Wine prefix; then prints the log as UTF-8, sends a fax through the DLL to efax
# over a pair of iaxmodem software modems, and says where everything is.
#   tools/demo.sh <build dir>
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:?usage: tools/demo.sh <build dir>}" && pwd)
bin=$build/bin/reference
export TRELWIN_BUILD_DIR=$build
wine_run=$root/tests/support/wine-run
log_name='C:\trelwinfax32-demo.log'
log_file=$build/wineprefix/drive_c/trelwinfax32-demo.log
capture_file=$build/demo-debugger-output.txt
sample=$build/demo-sample.bin
peer_pid=
capture_pid=

cleanup() {
  [ -n "$peer_pid" ] && kill "$peer_pid" 2>/dev/null || true
  [ -n "$capture_pid" ] && kill "$capture_pid" 2>/dev/null || true
  rm -f "$sample" "$capture_file.status"
}
trap cleanup EXIT

faxbulk() {
  echo
  echo "\$ faxbulk $*"
  "$wine_run" "$bin/faxbulk.exe" "$@"
}

# A free port for socat: try a few, keep the first that it can listen on (sets port and
# peer_pid in this shell, so that the peer can be stopped).
start_echo_peer() {
  for port in $(shuf -i 20000-45000 -n 10); do
    socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork" EXEC:cat </dev/null >/dev/null 2>&1 &
    peer_pid=$!
    for _ in $(seq 30); do
      if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        return 0
      fi
      kill -0 "$peer_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$peer_pid" 2>/dev/null || true
    peer_pid=
  done
  echo "demo: socat could not listen on 127.0.0.1" >&2
  return 1
}

stop_echo_peer() {
  kill "$peer_pid" 2>/dev/null || true
  wait "$peer_pid" 2>/dev/null || true
  peer_pid=
  for _ in $(seq 30); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || return 0
    sleep 0.1
  done
}

echo "== trelwinfax32 demo (Wine prefix $build/wineprefix)"
rm -f "$log_file" "$capture_file"
head -c 49152 /dev/urandom >"$sample"
sample_name="Z:${sample//\//\\}"

echo
echo "== 1. Logging on for faxbulk.exe (HKCU\\Software\\Daxtel\\Orvik\\Logging\\faxbulk.exe)"
faxbulk log on faxbulk.exe --file "$log_name" \
  --options date,time,tid,indent,duration,debugger --categories entry,exit,ip,error,header

echo
echo "== 2. The loop device (an in-memory echo)"
# The debugger copy of each log line (LOGO_DEBUGGER) goes to dbgcapture meanwhile.
"$wine_run" "$bin/dbgcapture.exe" --duration 60000 >"$capture_file" 2>"$capture_file.status" &
capture_pid=$!
for _ in $(seq 100); do
  grep -q listening "$capture_file.status" 2>/dev/null && break
  sleep 0.1
done
faxbulk loop send 'ATZ\r' available read 500 flush
# Nothing writes to the debugger output any more, so the capture can stop now.
kill "$capture_pid" 2>/dev/null || true
wait "$capture_pid" 2>/dev/null || true
capture_pid=
faxbulk loop echo-file "$sample_name"

echo
echo "== 3. A TCP peer: socat echoing on 127.0.0.1"
start_echo_peer
faxbulk "tcp:127.0.0.1:$port" send 'ATZ\r' read 1500 available
faxbulk "tcp:127.0.0.1:$port" echo-file "$sample_name"
stop_echo_peer
faxbulk "tcp:127.0.0.1:$port" send 'ATZ\r' || echo "(exit code $?: the peer is gone, as expected)"

echo
echo "== 4. The settings in the registry"
faxbulk log show faxbulk.exe

echo
echo "== 5. Debugger output of step 2, seen by dbgcapture.exe"
# Other programs may write to the debugger output meanwhile; show faxbulk's lines.
faxbulk_pid=$(grep -m1 -o '^\[[0-9]*\] .*Module File Name: .*faxbulk.exe' "$capture_file" | cut -d' ' -f1 || true)
if [ -n "$faxbulk_pid" ]; then
  grep -F -- "$faxbulk_pid " "$capture_file" | head -n 12
else
  echo "(no debugger output of faxbulk.exe was captured)"
fi

echo
echo "== 6. The log file ($log_name), printed as UTF-8"
faxbulk show-log "$log_name"

faxbulk log off faxbulk.exe >/dev/null

echo
echo "== 7. A fax through the DLL: faxbulk sends a test page to efax over two iaxmodem modems"
python3 "$root/tools/fax_demo.py" "$build" 39 || true

echo
echo "== Where things are"
echo "  DLL:             $build/bin/trelwinfax32.dll"
echo "  with devices:    $bin/ (trelwinfax32.dll, the reference trelwin32.dll, faxbulk.exe, dbgcapture.exe)"
echo "  C header:        $root/include/trelwinfax32.h (C++ interfaces: $root/include/kavrel/Kavrel.h)"
echo "  log file:        $log_file"
echo "  Logging for faxbulk.exe is off again (faxbulk log on ... turns it back on)."
