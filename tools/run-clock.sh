#!/usr/bin/env bash
# Sets up, builds and runs the clock.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-debian.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELLIN_TESTS=OFF -DORVELLIN_BENCH=OFF >/dev/null
cmake --build build/release --target orvellin
exec ./build/release/app/orvellin
