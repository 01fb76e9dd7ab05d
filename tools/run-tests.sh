#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build (with the format and
# lint checks), the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer, and a short run of each fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash tools/setup-debian.sh
export XDG_RUNTIME_DIR="$root/build/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# Rows that mostly wait (for a server, a tick, a display) run side by side;
# the tests that keep every core busy say so and get room of their own.
jobs=$(( $(nproc) * 3 ))

echo "== normal build"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVELLIN_WERROR=ON >/dev/null
cmake --build build/test
ctest --test-dir build/test --output-on-failure -j "$jobs"

echo "== sanitized build"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVELLIN_SANITIZE=ON -DORVELLIN_WERROR=ON \
    -DORVELLIN_BENCH=OFF >/dev/null
cmake --build build/asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS="suppressions=$root/tests/lsan.supp" \
    ctest --test-dir build/asan --output-on-failure -j "$jobs"

echo "== fuzzers"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVELLIN_FUZZ=ON -DORVELLIN_TESTS=OFF -DORVELLIN_BENCH=OFF >/dev/null
cmake --build build/fuzz
LSAN_OPTIONS="suppressions=$root/tests/fuzz/lsan.supp" \
    ctest --test-dir build/fuzz --output-on-failure -j "$jobs"
