#!/usr/bin/env bash
# A serial line for the tests: a pty served by modem-peer.sh, mapped to COM5 of the
# build's Wine prefix. The pty is made again whenever the peer ends, so a test may take
# the line away ("AT+QUIT") and the next one finds it back.
#   modem-line.sh start <build dir>    (returns once COM5 is there)
#   modem-line.sh stop <build dir>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
action=$1
build=$(cd "$2" && pwd)
dir=$build/modem-line
prefix=$build/wineprefix
link=$prefix/dosdevices/com5

stop_line() {
  touch "$dir/stop" 2>/dev/null || true
  if [ -f "$dir/pid" ]; then
    kill -- "-$(cat "$dir/pid")" 2>/dev/null || true
    rm -f "$dir/pid"
  fi
  rm -f "$link"
}

case "$action" in
  start)
    stop_line
    mkdir -p "$dir"
    rm -f "$dir/stop" "$dir/tty"
    # The prefix must exist before the link goes into it (a new prefix is made from scratch).
    TRELWIN_BUILD_DIR=$build "$here/../support/wine-run" cmd /c exit >/dev/null 2>&1 || true
    # Detached from our output, so that ctest does not wait for it.
    setsid bash -c '
      while [ ! -f "$1/stop" ]; do
        socat pty,raw,echo=0,link="$1/tty" EXEC:"$2" || sleep 0.2
      done' modem-line "$dir" "$here/modem-peer.sh" </dev/null >/dev/null 2>&1 &
    echo $! >"$dir/pid"
    for _ in $(seq 50); do
      [ -e "$dir/tty" ] && break
      sleep 0.1
    done
    [ -e "$dir/tty" ] || { echo "modem-line: no pty appeared" >&2; stop_line; exit 1; }
    ln -sfn "$dir/tty" "$link"
    echo "modem-line: COM5 -> $(readlink "$dir/tty")"
    ;;
  stop)
    stop_line
    ;;
  *)
    echo "usage: modem-line.sh start|stop <build dir>" >&2
    exit 2
    ;;
esac
