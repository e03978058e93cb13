#!/usr/bin/env bash
# The portable rooms' unit tests and whole sessions, built natively by clang 14 under sanitizers
# (sanitize/CMakeLists.txt) and run; the ctest tests sanitizers_address_undefined and
# sanitizers_thread of ./run test.
#   sanitize/sanitize.sh address,undefined BUILD   unit tests, sessions and the log writer's
#                                                  threads under ASan and UBSan
#   sanitize/sanitize.sh thread BUILD              sessions and logging threads, many at once,
#                                                  under TSan
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
sessions=("$here/../fuzz/corpus/sessions" "$here/../fuzz/findings/sessions")
sanitizers=${1:?usage: sanitize/sanitize.sh address,undefined|thread BUILD}
out=${2:?usage: sanitize/sanitize.sh address,undefined|thread BUILD}

programs=(session_threads logging_threads)
[ "$sanitizers" = thread ] || programs+=(unit_tests)

if [ ! -f "$out/build.ninja" ]; then
  cmake -S "$here" -B "$out" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DCMAKE_BUILD_TYPE=None -DTRELWIN_SANITIZERS="$sanitizers" >/dev/null
fi
cmake --build "$out" -j "${TRELWIN_SANITIZE_BUILD_JOBS:-$(nproc)}" --target "${programs[@]}" >/dev/null

# A finding ends the program with a report and a failure, never a message it runs past.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
status=0
if [ "$sanitizers" != thread ]; then
  "$out/unit_tests" --gtest_brief=1 || status=1
fi
existing=()
for folder in "${sessions[@]}"; do [ -d "$folder" ] && existing+=("$folder"); done
"$out/session_threads" "${existing[@]}" || status=1
"$out/logging_threads" --gtest_brief=1 || status=1
exit $status
