#!/usr/bin/env bash
# Imports each example .reg file that sets up one program into the build's Wine prefix and
# checks that every value it names arrives with its type; the "off" file must remove them.
# Files for the root key (shared by all programs) are only checked for their header.
#   check-reg-files.sh <build dir> <folder of .reg files>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export TRELWIN_BUILD_DIR=$(cd "$1" && pwd)
folder=$(cd "$2" && pwd)
wine_run=$here/../support/wine-run
root='HKEY_CURRENT_USER\Software\Daxtel\Orvik\Logging'
program_key="HKCU\\Software\\Daxtel\\Orvik\\Logging\\faxapp.exe"
status=0

fail() { echo "$*"; status=1; }
import() { "$wine_run" regedit /S "Z:${1//\//\\}" >/dev/null 2>&1; }
# The program's values; empty when its key is gone (reg prints an error instead).
query() { "$wine_run" reg query "$program_key" /s 2>/dev/null | tr -d '\r' | grep -v '^reg: ' || true; }

for file in "$folder"/*.reg; do
  name=$(basename "$file")
  head -n 1 "$file" | tr -d '\r' | grep -qx 'Windows Registry Editor Version 5.00' || fail "$name: no header"
  if grep -q "^\[$(printf '%s' "$root" | sed 's/\\/\\\\/g')\]" "$file" || [[ $name == logging-off-* ]]; then
    continue
  fi
  import "$file"
  shown=$(query)
  while IFS= read -r line; do
    value=${line%%\"=*}
    value=${value#\"}
    case "${line#*\"=}" in
      dword:*) type=REG_DWORD ;;
      *) type=REG_SZ ;;
    esac
    grep -Eq "^ +$value +$type " <<<"$shown" || fail "$name: $value ($type) not in the registry"
  done < <(tr -d '\r' <"$file" | grep '^"')
  import "$folder/logging-off-faxapp.reg"
  [ -z "$(query | tr -d '[:space:]')" ] || fail "logging-off-faxapp.reg left settings after $name"
done
[ $status -eq 0 ] && echo "example .reg files import as described"
exit $status
