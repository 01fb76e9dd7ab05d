#!/usr/bin/env bash
# Idle cost of the clock beside the leanest X clock: both run in one Xvfb,
# and after a few seconds to settle their CPU time over the next 40 s and
# their resident memory at its end are printed, with the ratio.
# Usage: idle-cost.sh ORVELLIN_BINARY [BARE_WINDOW_BINARY] [SECONDS]
# The optional second program (bench/bare_window) is measured the same way,
# as the cost of a bare Qt window. Needs Xvfb and xclock (x11-apps).
set -euo pipefail
orvellin=$(realpath "$1")
bare=${2:+$(realpath "$2")}
window=${3:-40}
settle=3
here=$(dirname "$(realpath "$0")")
. "$here/../tests/e2e/xsession.sh"
command -v xclock >/dev/null || fail "xclock is missing (Debian package x11-apps)"
# The clock ends by itself after 60 changes of the second.
[ $((settle + window)) -lt 58 ] || fail "the window must end before the clock's idle exit"

trap 'kill "${pids[@]}" 2>/dev/null; stop_x' EXIT
start_x
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

names=(orvellin xclock)
pids=()
"$orvellin" 2>/dev/null &
pids+=($!)
xclock -update 1 2>/dev/null &
pids+=($!)
if [ -n "$bare" ]; then
    names+=("bare Qt")
    "$bare" &
    pids+=($!)
fi

# CPU time in nanoseconds of every thread alive now (scheduler statistics,
# finer than the 10 ms ticks of /proc/PID/stat).
cpu_ns() {
    local total=0 t run
    for t in /proc/"$1"/task/*/schedstat; do
        read -r run _ <"$t" || continue
        total=$((total + run))
    done
    echo "$total"
}
rss_kb() { awk '/^VmRSS:/{print $2}' "/proc/$1/status"; }

sleep "$settle"
start=()
for pid in "${pids[@]}"; do start+=("$(cpu_ns "$pid")"); done
sleep "$window"
cpu=()
rss=()
for i in "${!pids[@]}"; do
    kill -0 "${pids[$i]}" 2>/dev/null || fail "${names[$i]} ended during the measure"
    cpu+=($(( ($(cpu_ns "${pids[$i]}") - start[i]) / 1000 )))
    rss+=("$(rss_kb "${pids[$i]}")")
done

echo "idle cost over ${window} s in one Xvfb:"
for i in "${!pids[@]}"; do
    awk -v n="${names[$i]}" -v us="${cpu[$i]}" -v kb="${rss[$i]}" \
        'BEGIN { printf "  %-9s CPU %8.1f ms   RSS %6.1f MB\n", n, us / 1000, kb / 1024 }'
done
awk -v a="${cpu[0]}" -v b="${cpu[1]}" 'BEGIN { printf "  CPU ratio orvellin / xclock: %.2f\n", a / (b > 0 ? b : 1) }'
