#!/usr/bin/env bash
# clang-tidy and cppcheck over the project's own code.
# Usage: lint.sh BUILD_DIR   (a build configured with compile_commands.json)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/sources.sh
require_tool clang-tidy
require_tool cppcheck
build=$1
# The fuzz targets are built only with clang, in a build of their own.
sources=$(list_sources 'app/*.cpp' 'main/*.cpp' 'clock/*.cpp' 'web/*.cpp' 'platform/*.cpp' 'tools/*.cpp' 'tests/*.cpp' \
    'bench/*.cpp' | grep -v '^tests/fuzz/')
# clang-tidy reads its checks from .clang-tidy.
printf '%s\n' $sources | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet 2>/dev/null
cppcheck --quiet --error-exitcode=1 --enable=warning,performance,portability --inline-suppr \
    --std=c++20 --language=c++ -I . --suppress=missingIncludeSystem \
    --library=qt --library=googletest $sources
