#!/usr/bin/env bash
# Runs the demo as ./run demo does and checks that it showed what it promises: both
# devices echoing a file, a refused peer, the registry settings, debugger output, the
# log file as UTF-8, a fax received intact by efax with its page as PNG, and where things are.
#   check-demo.sh <build dir>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "$1" && pwd)
transcript=$("$here/../../tools/demo.sh" "$build" 2>&1)
status=0
expect() {
  local count
  count=$(grep -cF -- "$1" <<<"$transcript" || true)
  if [ "$count" -lt "$2" ]; then
    echo "the demo did not show \"$1\" ($count of $2 times)"
    status=1
  fi
}
expect "open loop: ok" 2
expect "read 4 bytes: \"ATZ\\r\"" 2
expect "49152 bytes sent and received back unchanged" 2
expect "(exit code 3: the peer is gone, as expected)" 1
expect "LogOptions           REG_DWORD  0x0B680000" 2
expect "(++) Module File Name: Z:" 6            # five in the log, one captured from the debugger
expect "(++) Module File Name:" 5
expect "(->) KavrelFax::OpenBulk" 5
expect "(<-) KavrelFax::CloseBulk (Dur:" 5
expect "log file:        $build/wineprefix/drive_c/trelwinfax32-demo.log" 1
expect "fax send: 1 of 1 pages confirmed" 1
expect "the page efax received is the page sent" 1
expect "received page (PNG): $build/demo-fax-received.png" 1
[ -s "$build/demo-fax-received.png" ] || { echo "the demo wrote no PNG of the received page"; status=1; }
[ $status -eq 0 ] || { echo "--- transcript"; echo "$transcript"; }
exit $status
