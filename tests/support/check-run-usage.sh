#!/usr/bin/env bash
# ./run lists its commands: with no command and on --help (exit 0), and on an unknown command
# (exit 2, with the list on stderr), never building anything for any of them.
set -uo pipefail
run=$1
failures=0
fail() { echo "check-run-usage: $*" >&2; failures=$((failures + 1)); }

# arguments | exit code | stream that holds the list | text that must be there too
while IFS='|' read -r arguments code stream extra; do
  out=$(mktemp) err=$(mktemp)
  # shellcheck disable=SC2086 # the arguments are words
  bash "$run" $arguments >"$out" 2>"$err"
  status=$?
  listing=$out
  [ "$stream" = stderr ] && listing=$err
  [ "$status" -eq "$code" ] || fail "./run $arguments: exit $status, expected $code"
  for command in setup build test demo bench package badline fuzz; do
    grep -q "^  \./run $command " "$listing" || fail "./run $arguments: $command is not listed on $stream"
  done
  if [ -n "$extra" ]; then grep -qF -- "$extra" "$listing" || fail "./run $arguments: no \"$extra\""; fi
  rm -f "$out" "$err"
done <<'CASES'
|0|stdout|usage: ./run
--help|0|stdout|usage: ./run
-h|0|stdout|usage: ./run
help|0|stdout|usage: ./run
frobnicate|2|stderr|run: unknown command "frobnicate"
--version-of-nothing|2|stderr|run: unknown command "--version-of-nothing"
CASES
[ "$failures" -eq 0 ] && echo "check-run-usage: every case listed the commands"
exit $((failures > 0))
