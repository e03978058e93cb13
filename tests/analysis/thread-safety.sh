#!/usr/bin/env bash
# clang's thread-safety analysis over logging/: every unit compiled with clang for the MinGW
# target (-fsyntax-only, the build's own flags), -Wthread-safety as errors. It proves that the
# state the log module's lock guards is touched only with that lock held (utils/ThreadSafety.h).
set -euo pipefail
clang=$1 source=$2 build=$3 compiler=$4

isystem=()
while read -r dir; do
  case "$dir" in */c++*) isystem+=("-isystem" "$dir") ;; esac
done < <(echo | "$compiler" -xc++ -E -v - 2>&1 | sed -n '/#include <...> search starts/,/End of search/p' | sed 's/^ //')

# Each logging unit's own compile command: its defines, include folders and language level.
mapfile -t units < <(python3 - "$build/compile_commands.json" "$source" <<'PY'
import json, shlex, sys
root = sys.argv[2].rstrip('/') + '/logging/'
seen = set()
for e in json.load(open(sys.argv[1])):
    f = e['file']
    if not f.startswith(root) or not f.endswith('.cpp') or f in seen:
        continue
    seen.add(f)
    words = shlex.split(e['command'])
    kept = [w for w in words[1:] if w.startswith(('-D', '-I', '-std=', '-isystem'))]
    print(' '.join(shlex.quote(w) for w in kept + [f]))
PY
)
if [ "${#units[@]}" -eq 0 ]; then
  echo "thread-safety: no logging sources in $build/compile_commands.json" >&2
  exit 1
fi
status=0
for unit in "${units[@]}"; do
  eval "args=($unit)"
  "$clang" --target=i686-w64-mingw32 -fsyntax-only -Wthread-safety -Werror=thread-safety "${isystem[@]}" \
    "${args[@]}" || status=1
done
[ "$status" -eq 0 ] && echo "thread-safety: ${#units[@]} logging units, no findings"
exit $status
