#!/usr/bin/env bash
# Runs a command on a machine made slower: a real-time spinner on each core
# takes a fixed share of every 10 ms, and the kernel's real-time throttling
# gives the rest to everything else. Each core then runs at that rest of its
# speed, whatever the command's threads do, while waits (timers, sleeps) keep
# their length, give or take the spinner's slice (4.4 ms by default): a
# slower CPU, not a busier one.
#
# Usage: tools/slow-cpu.sh [-l PERCENT] [--] COMMAND [ARG...]
#   -l PERCENT  what each core keeps for everything else, 5 to 95 (default
#               56; here that made tests/test_html.cpp compile about twice
#               as slowly)
#
# Needs root, real-time throttling on, and the cgroup v1 cpu controller with
# real-time group scheduling (cpu.rt_runtime_us), as on the test machines.
# The spinners end with this script, however it ends.
set -euo pipefail

usage() {
    echo "usage: $0 [-l PERCENT] [--] COMMAND [ARG...]" >&2
    exit 2
}
left=56
if [ "${1:-}" = "-l" ]; then
    [ $# -ge 2 ] || usage
    left=$2
    shift 2
fi
[ "${1:-}" = "--" ] && shift
[ $# -gt 0 ] || usage
[[ "$left" =~ ^[1-9][0-9]?$ ]] && [ "$left" -ge 5 ] && [ "$left" -le 95 ] ||
    { echo "slow-cpu: PERCENT must be a whole number from 5 to 95" >&2; exit 2; }

fail() {
    echo "slow-cpu: $*" >&2
    exit 1
}
cpu=/sys/fs/cgroup/cpu
group=$cpu/orvellin-slow
[ -w "$cpu" ] && [ -e "$cpu/cpu.rt_runtime_us" ] ||
    fail "needs root and the cgroup v1 cpu controller with real-time group scheduling"
# Without throttling, the spinners would take every core whole.
[ "$(cat /proc/sys/kernel/sched_rt_runtime_us)" -ge 0 ] ||
    fail "real-time throttling is off (kernel.sched_rt_runtime_us is -1)"
if [ -d "$group" ]; then
    [ -z "$(cat "$group/cgroup.procs")" ] || fail "another run is going ($group has processes)"
    rmdir "$group"
fi

spinners=()
cleanup() {
    [ ${#spinners[@]} -eq 0 ] || kill "${spinners[@]}" 2>/dev/null || true
    wait "${spinners[@]}" 2>/dev/null || true
    rmdir "$group" 2>/dev/null || true
}
mkdir "$group"
trap cleanup EXIT
# A group removed a moment ago (a run just before this one) holds its
# real-time time until the kernel has freed it: ask again for a second.
tries=0
until { echo 10000 >"$group/cpu.rt_period_us" && echo $(((100 - left) * 100)) >"$group/cpu.rt_runtime_us"; } 2>/dev/null; do
    ((++tries < 20)) || fail "the kernel gave the group no real-time time (other groups hold it, or the limit is lower)"
    sleep 0.05
done
cores=$(nproc --all)
for ((core = 0; core < cores; core++)); do
    (
        echo "$BASHPID" >"$group/cgroup.procs"
        exec setpriv --pdeathsig KILL chrt -f 50 taskset -c "$core" bash -c 'while :; do :; done'
    ) &
    spinners+=($!)
done
sleep 0.2
[ "$(wc -l <"$group/cgroup.procs")" -eq "$cores" ] || fail "not every core got its spinner"

status=0
"$@" || status=$?
exit "$status"
