#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format makes of
# it. With --fix, rewrites those files instead.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/sources.sh
require_tool clang-format
if [ "${1:-}" = "--fix" ]; then
    list_sources '*.cpp' '*.h' | xargs clang-format -i
else
    list_sources '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
fi
