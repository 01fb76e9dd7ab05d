#!/usr/bin/env bash
# Builds the clock and makes the README's pictures from it (docs/*.png) in a
# virtual X server: run again after any change that shows.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/build-clock.sh
python3 tools/pictures.py build/release/app/orvellin docs
