#!/usr/bin/env bash
# Builds the clock and makes the README's pictures from it (docs/*.png) in a
# virtual X server: run again after any change that shows.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-debian.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELLIN_TESTS=OFF -DORVELLIN_BENCH=OFF >/dev/null
cmake --build build/release --target orvellin
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$PWD/build/runtime}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
python3 tools/pictures.py build/release/app/orvellin docs
