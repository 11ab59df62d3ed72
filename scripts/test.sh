#!/usr/bin/env bash
# Builds brix and runs every test: an optimised build and one under
# AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh

echo "== optimised build"
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release
(cd build/release && ctest --output-on-failure)

echo "== sanitizer build (ASan, UBSan, LSan)"
scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIX_SANITIZE=ON -DBRIX_BENCH=OFF
(cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure)

echo "== fuzzing (libFuzzer with ASan and UBSan, bounded time per target)"
fuzz/run.sh "${BRIX_FUZZ_SECONDS:-60}"
