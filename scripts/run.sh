#!/usr/bin/env bash
# Installs what is missing, builds whichmodel in Release, writes the sample model library
# (header-only sparse files) to samples/ and runs whichmodel over it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
whichmodel_install_deps

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DWHICHMODEL_BUILD_TESTS=OFF >/dev/null
echo "Building whichmodel in $build ..."
cmake --build "$build" -j "$(nproc)" >"$build/build.log" 2>&1 || { cat "$build/build.log"; exit 1; }
rm -rf samples
"$build/bin/make_samples" samples
echo
"$build/bin/whichmodel" "$@" samples
