#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each from the seed corpus (made by the
# fixture writer) and the committed regression inputs, for FUZZ_SECONDS each (default 60).
# Needs make_fuzz_corpus from the test build (scripts/test.sh builds it). JOBS sets the
# build's parallel jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
build=build/fuzz
CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWHICHMODEL_BUILD_TESTS=OFF \
    -DWHICHMODEL_FUZZ=ON >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target \
    fuzz_safetensors fuzz_gguf fuzz_classifier fuzz_safetensors_differential fuzz_safetensors_fast \
    fuzz_examine fuzz_library fuzz_range_reader fuzz_pickle fuzz_zip

seeds=$build/seeds
rm -rf "$seeds" "$build/work"
build/test/bin/make_fuzz_corpus "$seeds" >/dev/null
mkdir -p "$build/artifacts"
run() {  # target, seed folder, regression folder
    local work=$build/work/$1
    mkdir -p "$work"
    if [ -d "$seeds/$2" ]; then cp "$seeds/$2"/* "$work"/; fi
    echo "== $1: $seconds s"
    "$build/bin/$1" -max_total_time="$seconds" -dict=fuzz/header.dict -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$1-" -timeout=10 -rss_limit_mb=2048 \
        "$work" "fuzz/regressions/$3" 2>"$build/$1.log" || { tail -50 "$build/$1.log"; return 1; }
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$build/$1.log"
}
run fuzz_safetensors safetensors safetensors
run fuzz_safetensors_differential safetensors differential
run fuzz_safetensors_fast safetensors_json fast
run fuzz_gguf gguf gguf
run fuzz_classifier classifier classifier
run fuzz_examine examine examine
run fuzz_library library library
run fuzz_range_reader http http
run fuzz_pickle pickle pickle
run fuzz_zip zip zip
