#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build (what needs a build
# without sanitizers: memory figures, pages at full size, the package, the
# format check and the benchmarks' smoke runs), then a build with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer (every other test, and the
# normal build's floods, pages and manuals again on smaller input and without
# memory figures), with the lint check and each fuzzer's replay and
# fixed-seed run.
# Each stage is a preset of CMakePresets.json: `cmake --preset asan`,
# `cmake --build --preset asan`, `ctest --preset asan` repeat one alone.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash tools/setup-debian.sh
# Every tool the tests use is installed now: one missing is a failure.
export ORVELLIN_TOOLS_INSTALLED=1
export XDG_RUNTIME_DIR="$root/build/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# Rows that mostly wait (for a server, a tick, a display) run side by side;
# a row that keeps a core busy takes two of ctest's jobs, and lint, which
# keeps every core busy, as many. In each suite up to three busy rows per
# core run at once, and the waiting rows beside them. The longest rows of
# each suite (soaks, whole manuals, a thousand taps, the fuzzer, lint) all
# begin at once, so that none is left to run alone at the end; the checks
# of the clock count the time the program waited for a core.
jobs=$(( $(nproc) * 6 ))

# The two builds one after the other, a compiler on each core: beside the
# tests, the compilers took a third more CPU for the same work. Then the
# two suites side by side, the normal one's output shown whole once both
# have ended.
# The compilers' memory in huge pages where the kernel gives them on
# request: a sixteenth of the page faults, some 6 % less CPU. (Not for the
# tests: some of them measure resident memory.)
huge_pages=glibc.malloc.hugetlb=1
log=$root/build/test-stage.log
bench_log=$root/build/bench-stage.log
asan_configure_log=$root/build/asan-configure.log
# Whatever runs in the background ends with the command.
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
echo "== test: build"
# The sanitized build is configured meanwhile: seconds on one core.
cmake --preset asan >"$asan_configure_log" 2>&1 &
asan_configure=$!
cmake --preset test >/dev/null
GLIBC_TUNABLES=$huge_pages cmake --build --preset test -j "$(nproc)"
wait "$asan_configure" || { cat "$asan_configure_log" >&2; echo "configuring the sanitized build failed" >&2; exit 1; }
# The benchmarks' smoke runs beside the sanitized build: their bounds per
# page shape were set from runs beside a build, and beside both suites a
# step of a page (memory-bound, against an idle tick that is not) took
# half as long again.
echo "== asan: build (the benchmarks' smoke runs meanwhile: $bench_log)"
ctest --preset test -j "$(nproc)" -L bench >"$bench_log" 2>&1 &
bench=$!
GLIBC_TUNABLES=$huge_pages cmake --build --preset asan -j "$(nproc)"
bench_status=0
wait "$bench" || bench_status=$?
echo "== asan: the sanitized suite (the normal suite runs meanwhile: $log)"
ctest --preset test -j "$jobs" -LE bench -E '^e2e_display_reset$' >"$log" 2>&1 &
normal=$!
sanitized=0
ctest --preset asan -j "$jobs" || sanitized=$?
normal_status=0
wait "$normal" || normal_status=$?
echo "== test: the benchmarks' smoke runs"
cat "$bench_log"
echo "== test: the normal suite"
cat "$log"
# Starts against a resetting X server, timed against the program's second
# of patience: alone, once the suites have ended (beside them a refused
# start now and then went without its second try).
echo "== test: starts against a resetting display"
ctest --preset test -R '^e2e_display_reset$' || normal_status=$?
[ "$bench_status" -eq 0 ] || { echo "the benchmarks' smoke runs failed" >&2; exit 1; }
[ "$normal_status" -eq 0 ] || { echo "the normal suite failed" >&2; exit 1; }
[ "$sanitized" -eq 0 ] || { echo "the sanitized suite failed" >&2; exit 1; }
