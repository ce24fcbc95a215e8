#!/usr/bin/env bash
# Installs what Quorailix needs, builds it with its tests and runs every test, the core's tests
# also once in shuffled order; then builds the core once more with address and
# undefined-behaviour sanitizers and runs its tests again.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/test --parallel "$jobs"
QT_QPA_PLATFORM=offscreen ctest --test-dir build/test --output-on-failure --parallel "$jobs" --timeout 300

# The core's test programs once more, each in one process with its tests in shuffled order, so
# that a test relying on what another left behind fails here. QUORAILIX_TEST_SEED repeats an
# order that failed.
for binary in platform_tests model_tests operation_tests interfaces_tests feedback_input_tests \
  layout_tests network_tests; do
  seed=${QUORAILIX_TEST_SEED:-$((RANDOM % 99999 + 1))}
  echo "$binary in shuffled order, seed $seed (QUORAILIX_TEST_SEED=$seed repeats it)"
  "build/test/tests/$binary" --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1
done

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORAILIX_SANITIZE=address \
  -DQUORAILIX_BUILD_GUI=OFF
cmake --build build/asan --parallel "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure --parallel "$jobs" --timeout 600
