#!/usr/bin/env bash
# Every test removes what it wrote below the logging root. `snapshot` notes the keys and
# value names there before a run, `check` fails, naming them, for any that the run added.
#   registry-leftovers.sh snapshot|check <build dir>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
action=$1
build=$(cd "$2" && pwd)
root='HKCU\Software\Daxtel\Orvik\Logging'
before=$build/registry-leftovers.before

# One line per key ("HKEY_CURRENT_USER\...") and per value ("<key> : <name>"); nothing when
# the root does not exist yet (a new prefix), which reg reports as a failure. The root key
# itself is not listed: in a new prefix the first test to write a setting makes it.
listing() {
  { TRELWIN_BUILD_DIR=$build "$here/wine-run" reg query "$root" /s 2>/dev/null </dev/null || true; } | tr -d '\r' |
    awk -v root="HKEY_CURRENT_USER\\Software\\Daxtel\\Orvik\\Logging" \
        '/^HKEY_/ { key = $0; if (key != root) print key; next }
         /^    [^ ]/ { sub(/^    /, ""); sub(/    REG_.*$/, ""); print key " : " $0 }' | LC_ALL=C sort -u
}

case "$action" in
  snapshot)
    listing >"$before"
    ;;
  check)
    [ -f "$before" ] || { echo "registry-leftovers: no snapshot in $build" >&2; exit 2; }
    added=$(LC_ALL=C comm -13 "$before" <(listing))
    if [ -n "$added" ]; then
      echo "registry-leftovers: the tests left these below $root:" >&2
      echo "$added" | sed 's/^/  /' >&2
      exit 1
    fi
    echo "registry-leftovers: the tests left nothing below $root"
    ;;
  *)
    echo "usage: registry-leftovers.sh snapshot|check <build dir>" >&2
    exit 2
    ;;
esac
