#!/usr/bin/env bash
# clang-tidy over the program's code, cppcheck over all of the project's.
# Usage: lint.sh BUILD_DIR   (a clang build configured with compile_commands.json)
# clang-tidy reads each translation unit of the program (its libraries, the
# program and its tools) in that build once: with unity builds one unit holds
# a target's sources. Each unit costs seconds, most of them in Qt's headers,
# so the tests and fuzzers are left to cppcheck, to clang's warnings as
# errors and to running under the sanitizers, and the benchmarks to cppcheck
# and GCC's warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/sources.sh
require_tool clang-tidy
require_tool cppcheck
root=$(pwd -P)
build=$(cd "$1" && pwd -P)
# The program's folders.
program=(app main clock web platform tools)
[ -f "$build/compile_commands.json" ] || { echo "no compile_commands.json in $build" >&2; exit 1; }

# The program's units: the unity files the build writes for the program's
# folders, and any source there it compiles on its own; not the code it
# generates (moc, embedded files). A unit that includes the same sources as
# one before it (one source built into two programs) is read once.
units=$(python3 - "$build" "$root" "${program[@]}" <<'PY'
import json, os, sys
build, root = sys.argv[1], sys.argv[2]
program = tuple(folder + "/" for folder in sys.argv[3:])
seen = set()
for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(build + "/"):
        if not os.path.relpath(path, build).startswith(program):
            continue
        if "/Unity/" not in path:
            continue
        with open(path) as unit:
            text = unit.read()
        if text in seen:
            continue
        seen.add(text)
        print(path)
    elif path.startswith(root + "/") and os.path.relpath(path, root).startswith(program):
        print(path)
PY
)
[ -n "$units" ] || { echo "no units of ours in $build" >&2; exit 1; }
# Only what the program's sources say is reported, none of the build's.
filter="^$root/($(IFS='|'; echo "${program[*]}"))/[^ ]*\\.(h|cpp)\$"
started=$(date +%s)
# clang-tidy's memory in huge pages where the kernel gives them on request:
# fewer page faults, less CPU.
export GLIBC_TUNABLES=glibc.malloc.hugetlb=1
# The checks are those of .clang-tidy (the units lie outside the tree). Its count of warnings in
# other people's headers goes; what it finds in ours stays.
printf '%s\n' $units | xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --config-file="$root/.clang-tidy" --quiet --header-filter="$filter" \
    2> >(grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^Use -system-headers' >&2)
echo "clang-tidy: $(printf '%s\n' $units | wc -l) units in $(( $(date +%s) - started )) s"

# cppcheck reads the program's sources and the tests', fuzzers' and
# benchmarks' (a pattern's * matches across folders).
patterns=()
for folder in "${program[@]}" tests bench; do
    patterns+=("$folder/*.cpp")
done
sources=$(list_sources "${patterns[@]}")
started=$(date +%s)
cppcheck --quiet --error-exitcode=1 --enable=warning,performance,portability --inline-suppr \
    --std=c++20 --language=c++ -I . --suppress=missingIncludeSystem \
    --library=qt --library=googletest $sources
echo "cppcheck: $(printf '%s\n' $sources | wc -l) files in $(( $(date +%s) - started )) s"
