#!/usr/bin/env bash
# cppcheck over the project's own translation units: bug-finding checks only (warning,
# portability, performance), no style. Findings fail the test; a finding that is
# wrong is suppressed in place with `// cppcheck-suppress <id>` and a reason.
set -euo pipefail
cppcheck=$1 source=$2 build=$3
cd "$build"
exec "$cppcheck" --project=compile_commands.json \
  --file-filter="$source/*" -i /usr/src -i "$build" \
  --enable=warning,portability,performance \
  --library=windows --library=googletest --platform=win32W --std=c++17 \
  --inline-suppr --suppress=missingIncludeSystem --suppress=missingInclude \
  --suppress=unmatchedSuppression \
  --error-exitcode=1 -q -j "$(nproc 2>/dev/null || echo 2)" \
  --template='{file}:{line}:{column}: {severity}: {message} [{id}]'
