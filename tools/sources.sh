# Lists the tree's files matching the given patterns (as git pathspecs, e.g.
# '*.cpp' or 'main/*.cpp'): the files git tracks when this tree is a git
# checkout of its own, or else (an unpacked source tarball, perhaps inside
# some other checkout) the files found on disk outside the build folders,
# saying so on standard error. Sourced by the format and lint checks.
list_sources() {
    if command -v git >/dev/null 2>&1 \
        && [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
        git ls-files -- "$@"
        return
    fi
    echo "no git checkout of this tree: checking the files found on disk" >&2
    local pattern
    for pattern in "$@"; do
        find . -path './build*' -prune -o -type f -path "./$pattern" -print | sed 's|^\./||'
    done | sort -u
}

# Exits when a tool is missing: with 1 after the set-up (the test command
# runs tools/setup-debian.sh and says so in ORVELLIN_TOOLS_INSTALLED), else
# with 77 (the test suite's "skipped").
require_tool() {
    if ! command -v "$1" >/dev/null 2>&1; then
        if [ "${ORVELLIN_TOOLS_INSTALLED:-}" = 1 ]; then
            echo "FAIL: $1 is missing after the set-up (tools/setup-debian.sh installs it)" >&2
            exit 1
        fi
        echo "skipped: $1 is not installed (tools/setup-debian.sh installs it)"
        exit 77
    fi
}
