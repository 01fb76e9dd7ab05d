#!/usr/bin/env bash
# End to end: the system time zone changes while the clock runs (the file
# /etc/localtime replaced, as a desktop's settings do), inside a private mount
# namespace so that the machine's own zone is left alone. The dial must follow
# within about a second and the readout at its next redraw.
# Usage: timezone.sh ORVELLIN_BINARY
set -euo pipefail
if [ -z "${ORVELLIN_PRIVATE_MOUNTS:-}" ]; then
    if ! unshare -m --propagation private true 2>/dev/null; then
        echo "SKIP: private mount namespaces are not allowed here (unshare -m)"
        exit 77
    fi
    ORVELLIN_PRIVATE_MOUNTS=1 exec unshare -m --propagation private bash "$0" "$@"
fi
bin=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
. "$here/xsession.sh"

work=$(mktemp -d)
app=
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null
    stop_x
    while umount /etc/localtime 2>/dev/null; do :; done
    rm -rf "$work"
}
trap cleanup EXIT
# Copies, so each zone is a file of its own, as when the file is replaced.
cp /usr/share/zoneinfo/Etc/UTC "$work/utc"
cp /usr/share/zoneinfo/Etc/GMT-5 "$work/utc+5" # five hours east of Greenwich
use_zone() { mount --bind "$work/$1" /etc/localtime; }
start_x

# Both clocks start at 12:01:05 UTC (a start time is read in the zone in use)
# and run at the real pace, so the minute stays 01 for the whole test: only
# the hour moves with the zone.
faked_at() {
    local start=$1
    shift
    exec env -u TZ LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
        FAKETIME="@2026-12-15 $start" FAKETIME_DONT_FAKE_MONOTONIC=1 "$@"
}

shot() { import -window "$wid" "$work/$1.png" 2>/dev/null; }
# Signature of the readout's pixels.
readout() { convert "$work/$1.png" -crop 104x42+16+204 +repage -format '%#' info:; }
# Pixels of the hour hand in the dial's lower right quarter: none at 12:01,
# most of the hand at 17:01.
hour_hand_lower_right() { count_colour "$work/$1.png" 80x80+116+101 223,238,232; }
readout_drawn() { shot "$1" && [ "$(count_colour "$work/$1.png" 104x42+16+204 0,255,0)" -gt 100 ]; }

# What 17:01 looks like: a clock started in the eastern zone.
use_zone "utc+5"
offset=$(env -u TZ date +%z)
[ "$offset" = "+0500" ] || fail "the private /etc/localtime is not in use: date says $offset"
faked_at 17:01:05 "$bin" 2>"$work/reference.err" &
app=$!
wid=$(window_id "The Marivane v1.0") || fail "no window for the reference clock"
wait_for 5 readout_drawn reference || fail "the reference clock drew no readout"
[ "$(hour_hand_lower_right reference)" -gt 50 ] || fail "the hour hand does not point at 5 in the reference"
kill "$app"
wait "$app" 2>/dev/null || true
app=
window_gone() { ! xdotool search --name '^The Marivane v1.0$' >/dev/null 2>&1; }
wait_for 5 window_gone || fail "the reference window did not go"

# The clock under test starts in UTC.
use_zone "utc"
faked_at 12:01:05 "$bin" 2>"$work/x.err" &
app=$!
wid=$(window_id "The Marivane v1.0") || fail "no window"
wait_for 5 readout_drawn before || fail "no readout drawn"
[ "$(hour_hand_lower_right before)" -eq 0 ] || fail "the hour hand is not at 12 before the change"
[ "$(readout before)" != "$(readout reference)" ] || fail "12:01 and 17:01 look the same"

# The zone changes under the running program.
use_zone "utc+5"
changed_at=$(date +%s%N)
dial_followed() { shot after && [ "$(hour_hand_lower_right after)" -gt 50 ]; }
wait_for 3 dial_followed || fail "the dial did not follow the new zone"
delay_ms=$(( ($(date +%s%N) - changed_at) / 1000000 ))
# One second, the next tick a quarter of a second later, and the screenshot.
[ "$delay_ms" -le 2000 ] || fail "the dial took ${delay_ms} ms to follow the new zone"
readout_followed() { shot after && [ "$(readout after)" = "$(readout reference)" ]; }
wait_for 2 readout_followed || fail "the readout does not show 17:01 after the change"
cp "$work/after.png" "${E2E_SCREENSHOT:-/dev/null}" 2>/dev/null || true
echo "time zone end-to-end: passed (dial followed after ${delay_ms} ms)"
