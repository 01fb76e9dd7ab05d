# Lists the tree's files matching the given patterns (as git pathspecs, e.g.
# '*.cpp' or 'main/*.cpp'): the files git tracks in a checkout, or, in an
# unpacked source tarball without git, the files found on disk outside the
# build folder. Sourced by the format and lint checks.
list_sources() {
    if command -v git >/dev/null 2>&1 && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -- "$@"
        return
    fi
    local pattern
    for pattern in "$@"; do
        find . -path ./build -prune -o -type f -path "./$pattern" -print | sed 's|^\./||'
    done | sort -u
}

# Exits with 77 (the test suite's "skipped") when a tool is missing.
require_tool() {
    if ! command -v "$1" >/dev/null 2>&1; then
        echo "skipped: $1 is not installed (tools/setup-debian.sh installs it)"
        exit 77
    fi
}
