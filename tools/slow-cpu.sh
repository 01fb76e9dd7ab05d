#!/usr/bin/env bash
# Runs a command on a machine made slower: a real-time spinner on each core
# takes a fixed share of every 10 ms, and the kernel's real-time throttling
# gives the rest to everything else. Each core then runs at that rest of its
# speed, whatever the command's threads do, while waits (timers, sleeps) keep
# their length: a slower CPU, not a busier one.
#
# Usage: tools/slow-cpu.sh [-l PERCENT] COMMAND [ARG...]
#   -l PERCENT  what each core keeps for everything else (default 56; here
#               that made tests/test_html.cpp compile about twice as slowly)
#
# Needs root and the cgroup v1 cpu controller with real-time group
# scheduling (cpu.rt_runtime_us), as on the test machines.
set -euo pipefail

left=56
if [ "${1:-}" = "-l" ]; then
    left=$2
    shift 2
fi
[ $# -gt 0 ] || { echo "usage: $0 [-l PERCENT] COMMAND [ARG...]" >&2; exit 2; }
[[ "$left" =~ ^[0-9]+$ ]] && [ "$left" -ge 5 ] && [ "$left" -le 95 ] ||
    { echo "slow-cpu: PERCENT must be a whole number from 5 to 95" >&2; exit 2; }

group=/sys/fs/cgroup/cpu/orvellin-slow
[ -w /sys/fs/cgroup/cpu ] && [ -e /sys/fs/cgroup/cpu/cpu.rt_runtime_us ] ||
    { echo "slow-cpu: needs root and the cgroup v1 cpu controller with real-time group scheduling" >&2; exit 1; }

spinners=()
cleanup() {
    [ ${#spinners[@]} -eq 0 ] || kill "${spinners[@]}" 2>/dev/null || true
    wait 2>/dev/null || true
    rmdir "$group" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$group"
echo 10000 >"$group/cpu.rt_period_us"
echo $(( (100 - left) * 100 )) >"$group/cpu.rt_runtime_us"
for ((core = 0; core < $(nproc); core++)); do
    (
        echo "$BASHPID" >"$group/cgroup.procs"
        exec chrt -f 50 taskset -c "$core" bash -c 'while :; do :; done'
    ) &
    spinners+=($!)
done

status=0
"$@" || status=$?
exit "$status"
