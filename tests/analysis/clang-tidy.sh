#!/usr/bin/env bash
# clang-tidy over the project's own translation units, parsed for the MinGW target with
# the MinGW C++ headers of the cross compiler. The checks (clang-tidy.yaml) find bugs,
# not style; a finding that is wrong is silenced in place with NOLINT(<check>) and a reason.
set -euo pipefail
tidy=$1 source=$2 build=$3 compiler=$4
jobs=$(nproc 2>/dev/null || echo 2)

# The C++ include folders of the cross compiler, which clang does not find by itself
# (the GCC folder name carries "-posix").
extra=(--extra-arg=--target=i686-w64-mingw32)
while read -r dir; do
  case "$dir" in */c++*) extra+=("--extra-arg=-isystem$dir") ;; esac
done < <(echo | "$compiler" -xc++ -E -v - 2>&1 | sed -n '/#include <...> search starts/,/End of search/p' | sed 's/^ //')

# Own C++ sources of this build but the test programs (C files and resources carry nothing
# to check here). The test programs are left to cppcheck: every one of them parses the
# googletest headers, which would make this run take many minutes on two cores.
# The units generated in the build tree (each header compiled alone) are left out too.
mapfile -t files < <(python3 - "$build/compile_commands.json" "$source" "$build" <<'PY'
import json, sys
entries, root = json.load(open(sys.argv[1])), sys.argv[2].rstrip('/') + '/'
build = sys.argv[3].rstrip('/') + '/'
seen = set()
for e in entries:
    f = e['file']
    if (f.startswith(root) and f.endswith('.cpp') and not f.startswith(root + 'tests/')
            and not f.startswith(build) and f not in seen):
        seen.add(f)
        print(f)
PY
)

if [ "${#files[@]}" -eq 0 ]; then
  echo "clang-tidy: no sources found in $build/compile_commands.json" >&2
  exit 1
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -n 1 "$tidy" -p "$build" --quiet \
  --config-file="$source/tests/analysis/clang-tidy.yaml" \
  --header-filter="^($source|$build/include-roots/[^/]+)/(bulk|logging|utils|include|devices|fax|tools|bench|tests/support)/" \
  "${extra[@]}" >"$log" 2>&1 || status=$?
# Findings, compiler errors and a clang-tidy that did not finish alike fail the test.
if grep -E '(warning|error): ' "$log" || [ "$status" -ne 0 ]; then
  [ "$status" -eq 0 ] || { cat "$log"; echo "clang-tidy: exit status $status"; }
  exit 1
fi
echo "clang-tidy: ${#files[@]} files, no findings"
