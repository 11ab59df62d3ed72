#!/usr/bin/env bash
# Builds brix and runs every test: an optimised build, one under
# AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer, and the
# multi-threaded render test alone under ThreadSanitizer.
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

echo "== thread sanitizer build (renders from two threads)"
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIX_TSAN=ON -DBRIX_BENCH=OFF -DBRIX_TOOLS=OFF >/dev/null
cmake --build build/tsan -j "$(nproc)" --target brix_thread_tests
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/brix_thread_tests
