#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over the sources in src/,
# compiled as the build folder compiles them (tidy.sh [BUILD_DIR], default
# build/release; configured here if it has no compile database yet).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/${1:-build/release}
if [ ! -f "$build/compile_commands.json" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "^$root/src/" 2> >(grep -v "warnings generated" >&2)
