#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build (with the format
# check and the benchmarks' smoke runs), then the same suite built with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer, with the lint check and
# each fuzzer's replay and fixed-seed run.
# Each stage is a preset of CMakePresets.json: `cmake --preset asan`,
# `cmake --build --preset asan`, `ctest --preset asan` repeat one alone.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash tools/setup-debian.sh
export XDG_RUNTIME_DIR="$root/build/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# Rows that mostly wait (for a server, a tick, a display) run side by side;
# the tests that keep every core busy say so and get room of their own.
jobs=$(( $(nproc) * 3 ))

for stage in test asan; do
    echo "== $stage"
    cmake --preset "$stage" >/dev/null
    cmake --build --preset "$stage"
    ctest --preset "$stage" -j "$jobs"
done
