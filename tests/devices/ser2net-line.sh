#!/usr/bin/env bash
# A network serial line for the tests: Debian's ser2net serving a pty over Telnet with the
# COM-PORT-OPTION on a free 127.0.0.1 port; the pty's other end echoes what it gets
# (socat's PIPE). Everything lives in <build dir>/ser2net-line: the configuration, the
# port number (file "port"), the pty link ("tty") and the pids the stops use.
#   ser2net-line.sh start <build dir>          the line and the server
#   ser2net-line.sh stop <build dir>           both
#   ser2net-line.sh stop-server <build dir>    the server only (a network server that dies)
#   ser2net-line.sh start-server <build dir>   the server again, on the same port
#   ser2net-line.sh speed <build dir>          the pty's speed as stty sees it
# With a third argument, what the action prints goes to that file, whole once it is there
# (the tests start these actions from Wine, which cannot wait for a Linux process).
# SER2NET_LINE_DEVICE=PATH puts the server in front of that device (a modem's pty) instead
# of an echoing pty of its own; SER2NET_LINE_NAME names the folder (default ser2net-line).
set -euo pipefail
action=$1
build=$(cd "$2" && pwd)
answer=${3:-}
dir=$build/${SER2NET_LINE_NAME:-ser2net-line}
device=${SER2NET_LINE_DEVICE:-$dir/tty}

# Gone, or a zombie that nobody here can reap (its parent, the start, has ended).
gone() {  # <pid>
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null || true)
  [ -z "$state" ] || [[ $state == Z* ]]
}

stop_pid() {  # <pid file>
  if [ -f "$1" ]; then
    kill "$(cat "$1")" 2>/dev/null || true
    for _ in $(seq 50); do gone "$(cat "$1")" && break; sleep 0.05; done
    rm -f "$1"
  fi
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_for_port() {
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$(cat "$dir/port")") 2>/dev/null && return 0
    sleep 0.05
  done
  echo "ser2net-line: ser2net does not listen on port $(cat "$dir/port")" >&2
  return 1
}

start_server() {
  cat >"$dir/ser2net.yaml" <<YAML
connection: &line
  accepter: telnet(rfc2217),tcp,127.0.0.1,$(cat "$dir/port")
  enable: on
  connector: serialdev,$device,9600n81,local
YAML
  setsid ser2net -n -d -c "$dir/ser2net.yaml" </dev/null >>"$dir/ser2net.log" 2>&1 &
  echo $! >"$dir/ser2net.pid"
  wait_for_port
}

run_action() {
  case "$action" in
    start)
      stop_pid "$dir/ser2net.pid"
      stop_pid "$dir/socat.pid"
      mkdir -p "$dir"
      if [ -z "${SER2NET_LINE_DEVICE:-}" ]; then
        rm -f "$dir/tty"
        setsid socat pty,raw,echo=0,link="$dir/tty" PIPE </dev/null >"$dir/socat.log" 2>&1 &
        echo $! >"$dir/socat.pid"
        for _ in $(seq 50); do [ -e "$dir/tty" ] && break; sleep 0.1; done
      fi
      [ -e "$device" ] || { echo "ser2net-line: no device $device" >&2; exit 1; }
      free_port >"$dir/port"
      start_server
      echo "ser2net-line: rfc2217:127.0.0.1:$(cat "$dir/port") -> $(readlink -f "$device")"
      ;;
    stop)
      stop_pid "$dir/ser2net.pid"
      stop_pid "$dir/socat.pid"
      ;;
    stop-server) stop_pid "$dir/ser2net.pid"; echo stopped ;;
    start-server) start_server; echo started ;;
    speed) stty -F "$device" speed ;;
    *)
      echo "usage: ser2net-line.sh start|stop|stop-server|start-server|speed <build dir> [answer file]" >&2
      exit 2
      ;;
  esac
}

if [ -n "$answer" ]; then
  run_action >"$answer.part" 2>&1 || echo "failed" >>"$answer.part"
  mv "$answer.part" "$answer"
else
  run_action
fi
