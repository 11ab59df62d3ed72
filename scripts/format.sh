#!/usr/bin/env bash
# Checks the C and C++ sources against .clang-format (format.sh), or rewrites
# them in place (format.sh --fix).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
files=$(git ls-files '*.cpp' '*.h' | grep -E '^(src|include|tools|tests|bench|fuzz)/')
if [ "${1:-}" = "--fix" ]; then
  echo "$files" | xargs clang-format -i
else
  echo "$files" | xargs clang-format --dry-run --Werror
fi
