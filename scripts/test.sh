#!/usr/bin/env bash
# Installs what Quorailix needs, builds it with its tests and runs every test; then builds
# the core once more with address and undefined-behaviour sanitizers and runs its tests again.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/test --parallel "$jobs"
QT_QPA_PLATFORM=offscreen ctest --test-dir build/test --output-on-failure --parallel "$jobs" --timeout 300

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORAILIX_SANITIZE=address \
  -DQUORAILIX_BUILD_GUI=OFF
cmake --build build/asan --parallel "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure --parallel "$jobs" --timeout 600
