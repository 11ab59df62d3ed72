#!/usr/bin/env bash
# Plays the render benchmark's list of corpus animations with two builds of
# the brix command, interleaved file by file (before, after, after, before,
# ...) so that both see the same machine load, and prints per file the median
# ms per frame and peak memory of each, their ratio (before / after: above 1
# is faster), then the geometric mean of the ratios.
#
#   bench/compare.sh BEFORE_BRIX AFTER_BRIX [ROUNDS] [LIST]
#
# ROUNDS (default 2) runs per build and file; the smaller median counts.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
before=$(realpath "$1"); after=$(realpath "$2")
rounds=${3:-2}
list=${4:-$root/bench/render_files.txt}
corpus=$(realpath "$root/../shared/corpus")

# Prints "MS_PER_FRAME PEAK_MIB" for one run.
measure() {
  "$1" bench "$corpus/$2" --size 512x512 --quiet 2>/dev/null |
    awk '/frame / { ms = $2 } /peak memory/ { mib = $3 } END { print (ms == "" ? "nan" : ms), (mib == "" ? "nan" : mib) }'
}
best() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "") print b; else if (a + 0 < b + 0) print a; else print b }'; }

printf '%-52s %10s %10s %7s %9s %9s\n' file "before ms" "after ms" ratio "before MiB" "after MiB"
sumlog=0; n=0
while read -r file; do
  case "$file" in ''|'#'*) continue ;; esac
  b=""; a=""; bm=0; am=0
  for ((r = 0; r < rounds; ++r)); do
    if ((r % 2 == 0)); then first=$before; second=$after; else first=$after; second=$before; fi
    read -r ms1 mib1 < <(measure "$first" "$file")
    read -r ms2 mib2 < <(measure "$second" "$file")
    if [ "$first" = "$before" ]; then bms=$ms1 bmib=$mib1 ams=$ms2 amib=$mib2; else bms=$ms2 bmib=$mib2 ams=$ms1 amib=$mib1; fi
    b=$(best "$b" "$bms"); a=$(best "$a" "$ams"); bm=$bmib; am=$amib
  done
  ratio=$(awk -v b="$b" -v a="$a" 'BEGIN { if (a > 0 && b > 0) printf "%.2f", b / a; else print "nan" }')
  printf '%-52s %10s %10s %7s %9s %9s\n' "$file" "$b" "$a" "$ratio" "$bm" "$am"
  if [ "$ratio" != nan ]; then
    # From the unrounded times: a ratio printed as 0.00 must not end the mean.
    sumlog=$(awk -v s="$sumlog" -v b="$b" -v a="$a" 'BEGIN { printf "%.6f", s + log(b / a) }'); n=$((n + 1))
  fi
done < "$list"
awk -v s="$sumlog" -v n="$n" 'BEGIN { if (n) printf "geometric mean of %d ratios: %.2f\n", n, exp(s / n) }'
