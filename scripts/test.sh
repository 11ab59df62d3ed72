#!/usr/bin/env bash
# Builds brix and runs every test: an optimised build, one under
# AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer (which also
# runs the fuzzers), and the multi-threaded render test alone under
# ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh

echo "== source format (.clang-format)"
scripts/format.sh

echo "== optimised build"
# Every option is forced, so a folder configured earlier with other options
# (by hand or by another script) still builds and runs every test; every
# build here treats compiler warnings as errors.
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release -DBRIX_TESTS=ON -DBRIX_BENCH=ON -DBRIX_TOOLS=ON \
  -DBRIX_WERROR=ON
(cd build/release && ctest --output-on-failure --no-tests=error)

echo "== hostile documents (optimised build: 512 MiB, 10 s a frame)"
build/release/tests/hostile/hostile_runner --memory-mb 512 --frame-seconds 10

echo "== Windows module: 32-bit brix.dll, its exports and imports, smoke host under Wine"
scripts/win32.sh build/release

# One clang build serves the unit tests, the hostile set and the fuzzers
# under ASan, UBSan and LSan: the libFuzzer targets are built in the same tree.
echo "== sanitizer build (clang: ASan, UBSan, LSan, and the libFuzzer targets)"
CC=clang CXX=clang++ scripts/build.sh build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIX_SANITIZE=ON \
  -DBRIX_FUZZ=ON -DBRIX_TESTS=ON -DBRIX_BENCH=OFF -DBRIX_TOOLS=ON -DBRIX_WERROR=ON
ubsan="print_stacktrace=1:halt_on_error=1:suppressions=$root/fuzz/ubsan.supp"
(cd build/sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=$ubsan ctest --output-on-failure --no-tests=error)

echo "== hostile documents under the sanitizers (no memory bound)"
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=$ubsan \
  build/sanitize/tests/hostile/hostile_runner --memory-mb 0 --frame-seconds 60

echo "== fuzzing (libFuzzer with ASan and UBSan, bounded time per target)"
BRIX_FUZZ_BUILD=build/sanitize fuzz/run.sh "${BRIX_FUZZ_SECONDS:-60}"

echo "== thread sanitizer build (renders from two threads)"
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIX_TSAN=ON -DBRIX_TESTS=ON -DBRIX_BENCH=OFF -DBRIX_TOOLS=OFF \
  -DBRIX_WERROR=ON >/dev/null
cmake --build build/tsan -j "$(nproc)" --target brix_thread_tests
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/brix_thread_tests
