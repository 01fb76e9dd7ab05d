#!/usr/bin/env bash
# Sets up, builds and runs the clock. Without a display it runs the clock in
# a virtual X server instead and keeps a picture of it.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/build-clock.sh
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ] || [ "$#" -gt 0 ]; then
    exec ./build/release/app/orvellin "$@"
fi
picture=build/release/clock.png
echo "run-clock: no display here (DISPLAY and WAYLAND_DISPLAY are unset), so the clock runs for its minute" \
    "in a virtual X server; a picture of it goes to $picture" >&2
exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
    "$1" &
    app=$!
    wid=$(timeout 10 xdotool search --sync --name "^The Marivane v1.0\$" | head -n 1)
    sleep 2
    import -window "$wid" "$2" 2>/dev/null || echo "run-clock: no picture taken" >&2
    wait "$app"' run-clock ./build/release/app/orvellin "$picture"
