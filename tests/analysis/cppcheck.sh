#!/usr/bin/env bash
# cppcheck over the project's own code: bug-finding checks only (warning, portability,
# performance), no style. Findings fail the test; a finding that is wrong is suppressed
# in place with `// cppcheck-suppress <id>` and the reason.
set -euo pipefail
cppcheck=$1 source=$2 build=$3
jobs=$(nproc 2>/dev/null || echo 2)
common=(--enable=warning,portability,performance --library=windows --platform=win32W --std=c++17
        --inline-suppr --suppress=missingIncludeSystem --suppress=missingInclude --suppress=unmatchedSuppression
        --error-exitcode=1 -q -j "$jobs" --template='{file}:{line}:{column}: {severity}: {message} [{id}]')

# The MinGW-built code, as this build compiles it.
cd "$build"
"$cppcheck" --project=compile_commands.json --file-filter="$source/*" -i /usr/src -i "$build" \
  --library=googletest "${common[@]}"

# The Microsoft-ABI code built with clang (reference devices, test doubles, ABI client),
# which has no compile commands of its own.
cd "$source"
"$cppcheck" devices tests/doubles tests/abi -I include -I . -D_WIN32 -D_M_IX86 "${common[@]}"
