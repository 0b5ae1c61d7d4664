#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite; then the same
# suite under AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzzer for a bounded
# time (FUZZ_SECONDS, default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
whichmodel_install_deps clang libclang-rt-14-dev

build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWHICHMODEL_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

bash scripts/sanitize.sh
bash scripts/fuzz.sh
