#!/usr/bin/env bash
# The fuzz targets' native build, their campaigns and the replay of what is kept.
#   fuzz/fuzz.sh build  BUILD            configure (clang 14) and build the targets into BUILD
#   fuzz/fuzz.sh replay BUILD            every kept input (fuzz/corpus, fuzz/findings) once, under the sanitizers
#   fuzz/fuzz.sh campaign BUILD SECONDS  every target at once for SECONDS; new inputs that add coverage
#                                        are merged into fuzz/corpus, findings left in BUILD/campaign
#   fuzz/fuzz.sh minimize BUILD          each kept corpus reduced to the fewest, smallest inputs of the same coverage
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
corpus=$here/corpus
findings=$here/findings

# Limits of one run of a target (README, "Fuzzing"): an input that takes longer than this
# is a hang, a target that grows past this is a leak or an unbounded parser.
timeout_s=10
rss_limit_mb=2048
# At most this many targets at once, each nice'd: the machine is shared.
jobs=${TRELWIN_FUZZ_JOBS:-8}

build() {
  local out=$1
  if [ ! -f "$out/build.ninja" ]; then
    cmake -S "$here" -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=None >/dev/null
  fi
  cmake --build "$out" -j "${TRELWIN_FUZZ_BUILD_JOBS:-$(nproc)}" >/dev/null
}

targets() { cut -d' ' -f1 "$1/targets.txt"; }
max_len() { awk -v t="$2" '$1 == t { print $2 }' "$1/targets.txt"; }

# Each file once; libFuzzer runs files given by name without fuzzing.
replay() {
  local out=$1 target status=0 files count
  build "$out"
  for target in $(targets "$out"); do
    files=$({ find "$corpus/$target" "$findings/$target" -type f 2>/dev/null || true; } | sort)
    count=$(printf '%s' "$files" | grep -c . || true)
    if [ "$count" -eq 0 ]; then
      echo "fuzz replay: $target has no kept input (fuzz/corpus/$target)"
      status=1
      continue
    fi
    if printf '%s\n' "$files" | xargs "$out/fuzz_$target" -timeout=$timeout_s -rss_limit_mb=$rss_limit_mb \
         >"$out/replay-$target.log" 2>&1; then
      echo "fuzz replay: $target: $count inputs, no finding"
    else
      echo "fuzz replay: $target: FAILED (see $out/replay-$target.log)"
      tail -30 "$out/replay-$target.log"
      status=1
    fi
  done
  return $status
}

run_one() {
  local out=$1 target=$2 seconds=$3 work=$1/campaign/$2
  rm -rf "$work"
  mkdir -p "$work/new" "$corpus/$target"
  nice -n 10 "$out/fuzz_$target" "$work/new" "$corpus/$target" -max_total_time="$seconds" \
    -timeout=$timeout_s -rss_limit_mb=$rss_limit_mb -max_len="$(max_len "$out" "$target")" \
    -artifact_prefix="$work/" -print_final_stats=1 -close_fd_mask=1 >"$work/log" 2>&1 || true
  # Only what adds coverage joins the kept corpus.
  nice -n 10 "$out/fuzz_$target" -merge=1 "$corpus/$target" "$work/new" -rss_limit_mb=$rss_limit_mb \
    -timeout=$timeout_s >"$work/merge.log" 2>&1 || true
}

report() {
  local out=$1 target work executions coverage found status=0
  printf '%-16s %14s %10s %8s  %s\n' target executions coverage corpus findings
  for target in $(targets "$out"); do
    work=$out/campaign/$target
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
    coverage=$(grep -o 'cov: [0-9]*' "$work/log" | tail -1 | cut -d' ' -f2)
    found=$(find "$work" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | wc -l)
    printf '%-16s %14s %10s %8s  %s\n' "$target" "${executions:-?}" "${coverage:-?}" \
      "$(find "$corpus/$target" -type f | wc -l)" "$found"
    if [ "$found" -gt 0 ]; then
      find "$work" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) \
        -printf '    %p\n'
      status=1
    fi
  done
  return $status
}

campaign() {
  local out=$1 seconds=$2
  build "$out"
  export -f run_one max_len
  export corpus timeout_s rss_limit_mb
  targets "$out" | xargs -P "$jobs" -I{} bash -c 'run_one "$0" "$1" "$2"' "$out" {} "$seconds"
  report "$out"
}

# libFuzzer's merge into an empty folder takes the smallest inputs first.
minimize() {
  local out=$1 target fresh
  build "$out"
  for target in $(targets "$out"); do
    fresh=$out/minimize/$target
    rm -rf "$fresh"
    mkdir -p "$fresh"
    "$out/fuzz_$target" -merge=1 "$fresh" "$corpus/$target" -rss_limit_mb=$rss_limit_mb -timeout=$timeout_s \
      >"$out/minimize-$target.log" 2>&1
    rm -rf "${corpus:?}/$target"
    mv "$fresh" "$corpus/$target"
    echo "fuzz minimize: $target: $(find "$corpus/$target" -type f | wc -l) inputs, $(du -sk "$corpus/$target" | cut -f1) KB"
  done
}

case "${1:-}" in
  build) build "$2" ;;
  replay) replay "$2" ;;
  campaign) campaign "$2" "${3:-60}" ;;
  minimize) minimize "$2" ;;
  *) sed -n 's/^#   \(fuzz\/fuzz.sh .*\)/\1/p' "$0" >&2; exit 2 ;;
esac
