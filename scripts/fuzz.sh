#!/usr/bin/env bash
# Builds the fuzz targets of the file readers with clang's libFuzzer and the address and
# undefined-behaviour sanitizers in build/fuzz, and runs each for a while over a copy of its
# stored corpus. An input that crashes a target is written into the target's folder of
# tests/fuzz/corpus for a human to look at; the stored corpus is otherwise left alone.
#
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
jobs=$(nproc)

bash scripts/install-deps.sh clang libclang-rt-14-dev

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORAILIX_FUZZ=ON -DQUORAILIX_BUILD_GUI=OFF
cmake --build build/fuzz --parallel "$jobs"

corpus=tests/fuzz/corpus
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(ls "$corpus")
fi

# Files of the readers that take a name go to memory: the program syncs each save to disk.
[ -d /dev/shm ] && export TMPDIR=/dev/shm
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
for target in "${targets[@]}"; do
  echo "== $target: $seconds s"
  work=build/fuzz/corpus/$target
  mkdir -p "$work"
  if ! "build/fuzz/tests/fuzz/fuzz_$target" "$work" "$corpus/$target" \
      -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
      -artifact_prefix="$corpus/$target/" -print_final_stats=1; then
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Failing targets (inputs in $corpus/<target>/crash-*, leak-*, timeout-*): ${failed[*]}"
  exit 1
fi
echo "No target failed."
