#!/usr/bin/env bash
# End to end: the real clock binary on Wayland, in Weston's headless
# compositor. The window asks for its title and fixed size, shows the dial
# and the readout, is redrawn as the seconds go, and the program ends by
# itself with status 0. Skipped (77) when Weston or Qt's Wayland plugin is
# missing or the compositor does not start.
# Usage: wayland.sh ORVELLIN_BINARY
set -euo pipefail
bin=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
. "$here/xsession.sh" # fail, pixel, count_colour, wait_for

skip() {
    echo "skipped: $*"
    exit 77
}
command -v weston >/dev/null || skip "no weston"
command -v weston-screenshooter >/dev/null || skip "no weston-screenshooter"
qtplugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
ls "$qtplugins"/platforms/libqwayland-*.so >/dev/null 2>&1 || skip "no Qt Wayland platform plugin (qt6-wayland)"

work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
socket=orvellin-e2e
weston_pid=
trap '[ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null; rm -rf "$work"' EXIT

# The pixel renderer, so that the screen can be read back; --debug allows
# the screenshooter.
weston --backend=headless-backend.so --use-pixman --debug --width=1024 --height=768 \
    --socket="$socket" --idle-time=0 >"$work/weston.log" 2>&1 &
weston_pid=$!
wait_for 10 test -S "$XDG_RUNTIME_DIR/$socket" \
    || skip "weston did not start: $(tail -n 3 "$work/weston.log" | tr '\n' ' ')"

# A clock four times as fast from 12:01:30, as in the X11 end-to-end script:
# the idle exit comes after about 15 s.
env -u DISPLAY WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client \
    LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    FAKETIME="@2026-12-15 12:01:30 x4" FAKETIME_DONT_FAKE_MONOTONIC=1 \
    "$bin" 2>"$work/app.err" &
app=$!

# The window as the program asks the compositor for it.
wait_for 10 grep -q 'set_title("The Marivane v1.0")' "$work/app.err" \
    || fail "no window titled 'The Marivane v1.0': $(grep -v '^\[' "$work/app.err" | head -n 5)"
grep -q 'set_min_size(390, 350)' "$work/app.err" || fail "no minimum size of 390 x 350"
grep -q 'set_max_size(390, 350)' "$work/app.err" || fail "no maximum size of 390 x 350"

# On screen: the dial face, the hands and the green readout on black.
shot() {
    rm -f "$work"/shots/*.png
    mkdir -p "$work/shots"
    (cd "$work/shots" && WAYLAND_DISPLAY="$socket" weston-screenshooter >/dev/null 2>&1) || return 1
    mv "$work"/shots/*.png "$work/shot.png" 2>/dev/null
}
dial_shown() {
    shot && [ "$(count_colour "$work/shot.png" 1024x768+0+0 145,162,172)" -gt 20000 ]
}
wait_for 8 dial_shown || fail "no dial face on the screen"
[ "$(count_colour "$work/shot.png" 1024x768+0+0 0,255,0)" -gt 100 ] || fail "no green readout"
[ "$(count_colour "$work/shot.png" 1024x768+0+0 47,56,62)" -gt 50 ] || fail "no minute hand"
cp "$work/shot.png" "${E2E_SCREENSHOT:-/dev/null}" 2>/dev/null || true

# It ends by itself with status 0, having drawn anew as the seconds went.
expect_own_exit "$app" "$work/app.err"
commits=$(grep -c 'wl_surface@[0-9]*\.commit()' "$work/app.err" || true)
[ "$commits" -ge 30 ] || fail "the window was drawn $commits times in its minute"
echo "wayland end-to-end: passed ($commits frames)"
