#!/usr/bin/env bash
# End to end: the real clock binary in a real X server, without a display,
# and on the offscreen platform.
# Usage: clock.sh ORVELLIN_BINARY
set -euo pipefail
bin=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
. "$here/xsession.sh"

work=$(mktemp -d)
trap 'stop_x; rm -rf "$work"' EXIT
start_x

# The whole process runs on a clock four times as fast from 12:01:30 (the
# second hand sweeps the lower half, clear of the other hands), so every 250 ms tick
# sees a new second and the idle exit comes after about 15 s.
# (A sanitized build must be told that the preloaded library comes first.)
faked=(env LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
       ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
       FAKETIME="@2026-12-15 12:01:30 x4" FAKETIME_DONT_FAKE_MONOTONIC=1)

# Without any display the program says how to name one and ends with
# status 1 at once ...
status=0
env -u DISPLAY timeout 20 "$bin" >"$work/nodisplay.out" 2>"$work/nodisplay.err" || status=$?
[ "$status" -eq 1 ] || fail "without a display: exit status $status"
[ "$(cat "$work/nodisplay.err")" = "orvellin: no display: set DISPLAY or WAYLAND_DISPLAY, or run with -platform offscreen" ] \
    || fail "without a display: $(cat "$work/nodisplay.err")"
[ ! -s "$work/nodisplay.out" ] || fail "without a display: $(cat "$work/nodisplay.out")"

# ... and, told to, runs on the offscreen platform.
env -u DISPLAY "${faked[@]}" "$bin" -platform offscreen 2>"$work/offscreen.err" &
offscreen=$!

"${faked[@]}" "$bin" 2>"$work/x.err" &
app=$!

wid=$(window_id "The Marivane v1.0") || fail "no window titled 'The Marivane v1.0'"
title=$(xprop -id "$wid" _NET_WM_NAME)
[ "$title" = '_NET_WM_NAME(UTF8_STRING) = "The Marivane v1.0"' ] || fail "title is $title"
hints=$(xprop -id "$wid" WM_NORMAL_HINTS)
grep -q "minimum size: 390 by 350" <<<"$hints" || fail "minimum size: $hints"
grep -q "maximum size: 390 by 350" <<<"$hints" || fail "maximum size: $hints"
geometry=$(xwininfo -id "$wid" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w"x"h}')
[ "$geometry" = 390x350 ] || fail "window is $geometry"

dial_drawn() {
    import -window "$wid" "$work/shot.png" 2>/dev/null || return 1
    [ "$(pixel "$work/shot.png" 46 31)" = "145,162,172" ]
}
wait_for 5 dial_drawn || fail "no dial face on screen: pixel $(pixel "$work/shot.png" 46 31)"
# Hands and numerals in their colours, the readout green on black.
[ "$(count_colour "$work/shot.png" 200x200+16+1 128,128,128)" -gt 20 ] || fail "no second hand"
[ "$(count_colour "$work/shot.png" 200x200+16+1 47,56,62)" -gt 50 ] || fail "no minute hand"
[ "$(count_colour "$work/shot.png" 200x200+16+1 223,238,232)" -gt 50 ] || fail "no hour hand"
[ "$(count_colour "$work/shot.png" 200x200+16+1 29,105,139)" -gt 10 ] || fail "no numerals"
[ "$(count_colour "$work/shot.png" 104x42+16+204 0,255,0)" -gt 100 ] || fail "no green readout"
[ "$(pixel "$work/shot.png" 17 245)" = "0,0,0" ] || fail "readout background is not black"
cp "$work/shot.png" "${E2E_SCREENSHOT:-/dev/null}" 2>/dev/null || true

# The program ends by itself, with status 0, after 60 changes of the second.
expect_own_exit "$app"
expect_own_exit "$offscreen"
echo "clock end-to-end: passed"
