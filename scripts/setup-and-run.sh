#!/usr/bin/env bash
# Installs what Quorailix needs, builds it in Release and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORAILIX_BUILD_TESTS=OFF
cmake --build build/release --parallel
exec build/release/ui/quorailix "$@"
