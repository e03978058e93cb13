#!/usr/bin/env bash
# A serial line that only listens, for the log writer's device tests: a socat pty whose
# every received byte goes to <build>/log-device-line/received, mapped to COM8 of the
# build's Wine prefix. A holder keeps the pty open, so that a program closing its end
# does not end socat.
#   device-line.sh start <build dir>    (returns once COM8 is there)
#   device-line.sh stop <build dir>
set -euo pipefail
action=$1
build=$(cd "$2" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
dir=$build/log-device-line
link=$build/wineprefix/dosdevices/com8

stop_line() {
  for pid_file in "$dir/holder.pid" "$dir/socat.pid"; do
    if [ -f "$pid_file" ]; then
      kill "$(cat "$pid_file")" 2>/dev/null || true
      rm -f "$pid_file"
    fi
  done
  rm -f "$link"
}

case "$action" in
  start)
    stop_line
    mkdir -p "$dir"
    rm -f "$dir/tty" "$dir/received"
    : >"$dir/received"
    # The prefix must exist before the link goes into it.
    TRELWIN_BUILD_DIR=$build "$here/../support/wine-run" cmd /c exit >/dev/null 2>&1 || true
    # Detached from our output, so that ctest does not wait for them.
    setsid socat -u pty,raw,echo=0,link="$dir/tty" OPEN:"$dir/received",append </dev/null >/dev/null 2>&1 &
    echo $! >"$dir/socat.pid"
    for _ in $(seq 50); do
      [ -e "$dir/tty" ] && break
      sleep 0.1
    done
    [ -e "$dir/tty" ] || { echo "device-line: no pty appeared" >&2; stop_line; exit 1; }
    setsid sleep infinity <>"$dir/tty" >/dev/null 2>&1 &
    echo $! >"$dir/holder.pid"
    ln -sfn "$dir/tty" "$link"
    echo "device-line: COM8 -> $(readlink "$dir/tty")"
    ;;
  stop)
    stop_line
    ;;
  *)
    echo "usage: device-line.sh start|stop <build dir>" >&2
    exit 2
    ;;
esac
