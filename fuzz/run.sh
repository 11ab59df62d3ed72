#!/usr/bin/env bash
# Runs every fuzz target for SECONDS seconds each over the seed corpus:
# the team's examples and fixtures, the kept regression inputs and the shared
# corpus of real animations. Any crash, sanitizer report, leak, timeout or
# memory blow-up fails the run. New inputs accumulate in the build folder's corpus/.
#   fuzz/run.sh SECONDS [TARGET...]
# BRIX_FUZZ_BUILD names a build folder that already holds the targets (the
# test command's sanitizer build); by default they are built in build/fuzz.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}; shift || true
build=${BRIX_FUZZ_BUILD:-build/fuzz}
if [ ! -x "$build/fuzz/fuzz_load" ]; then
  CC=clang CXX=clang++ scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRIX_FUZZ=ON -DBRIX_SANITIZE=ON -DBRIX_TESTS=OFF -DBRIX_BENCH=OFF -DBRIX_TOOLS=OFF
fi

# Seeds of the document targets: animations only (the shared corpus also
# holds reference pictures).
seeds=$build/seeds/documents
if [ ! -d "$seeds" ]; then
  mkdir -p "$seeds"
  i=0
  while IFS= read -r -d '' f; do
    ln -sf "$(realpath "$f")" "$seeds/$i-$(basename "$f")"; i=$((i + 1))
  done < <(find examples tests ../shared/corpus -type f \( -name '*.json' -o -name '*.lottie' -o -name '*.zip' \) -print0 2>/dev/null)
fi

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=($(cd "$build/fuzz" && ls fuzz_* | grep -v '\.' ))
status=0
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  corpus=$build/corpus/$name
  mkdir -p "$corpus" "fuzz/regressions/$name"
  # New inputs go to the first folder; the others only seed.
  dirs=("$corpus" "fuzz/regressions/$name")
  flags=()
  case $name in
    load|parse|json_reader) dirs+=("$seeds"); flags=(-dict=fuzz/lottie.dict -max_len=65536) ;;
  esac
  echo "== fuzzing $target for ${seconds}s"
  if ! ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=fuzz/ubsan.supp \
      "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$build/crash-$name-" \
      "${flags[@]}" "${dirs[@]}" 2>"$build/$name.log"; then
    echo "FAILED: $target (see $build/$name.log and $build/crash-$name-*)"
    tail -n 40 "$build/$name.log"
    status=1
  fi
  grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$build/$name.log" | sed "s/^/  $name /" || true
done
exit $status
