#!/usr/bin/env bash
# Renders the shared corpus with brix and compares it with the reference
# pictures, for looking at how close brix draws real animations.
#
#   tools/compare-refs.sh ae  [PATTERN]   feature files against the authoring
#                                         tool's own renders (own size)
#   tools/compare-refs.sh ref [PATTERN]   real animations against an independent
#                                         renderer (512x512, fitted and centred)
#   tools/compare-refs.sh beyond [PATTERN]  the animations using merge paths,
#                                         blend modes, effects and shape modifiers
#                                         against that renderer drawing them
#   tools/compare-refs.sh web [PATTERN]   the animations with expressions against
#                                         a renderer that runs them (as ref)
#
# Pictures go to out/compare/<mode>/, difference strips next to them; one line
# per file with its mean PSNR, then a summary. Needs Node.js for the compare tool.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mode=${1:-ae}
pattern=${2:-}
corpus=$(realpath "$root/../shared/corpus")
compare=$(realpath "$root/../shared/tools/compare/compare.mjs")
brix=${BRIX:-$root/build/release/tools/brix}
out=$root/out/compare/$mode
mkdir -p "$out"

psnr_of() { node "$compare" "$1" "$2" --diff "$3" --json 2>/dev/null | sed -n 's/.*"psnr":\([^,]*\).*/\1/p'; }

files=0; good=0; total=0
report() {  # name, list of psnr values
  local name=$1; shift
  local mean
  mean=$(printf '%s\n' "$@" | awk '{ v = ($1 == "null" ? 99 : ($1 == "" ? 0 : $1)); s += v; n++ } END { if (n) printf "%.2f", s / n; else print "0" }')
  files=$((files + 1))
  awk -v m="$mean" 'BEGIN { exit !(m >= 25) }' && good=$((good + 1))
  total=$(awk -v t="$total" -v m="$mean" 'BEGIN { printf "%.2f", t + m }')
  printf '%-60s %6s dB  (%s)\n' "$name" "$mean" "$*"
}

if [ "$mode" = ae ]; then
  for category in "$corpus"/lottiefiles-test-files/ae-ref/*/; do
    cat=$(basename "$category")
    for example in $(ls "$category" | sed -E 's/-[0-9]+\.png$//' | sort -u); do
      [ -n "$pattern" ] && [[ "$cat/$example" != *$pattern* ]] && continue
      doc="$corpus/lottiefiles-test-files/$cat/$example.json"
      [ -f "$doc" ] || continue
      values=()
      for refpng in "$category/$example"-[0-9]*.png; do
        frame=$(basename "$refpng" .png); frame=${frame#"$example"-}
        [[ "$frame" =~ ^[0-9]+$ ]] || continue  # another example sharing this prefix
        frame=$((10#$frame))
        mine="$out/$cat/$example-$frame.png"
        mkdir -p "$out/$cat"
        if "$brix" render "$doc" -o "$mine" --frame "$frame" 2>/dev/null; then
          values+=("$(psnr_of "$mine" "$refpng" "$out/$cat/$example-$frame-diff.png")")
        else
          values+=(0)
        fi
      done
      report "$cat/$example" "${values[@]}"
    done
  done
else
  refs=ref
  [ "$mode" = beyond ] && refs=ref-beyond
  [ "$mode" = web ] && refs=ref-web
  for dir in $(cd "$corpus/$refs" && find . -name 'frame_*.png' -printf '%h\n' | sort -u); do
    path=${dir#./}
    [ -n "$pattern" ] && [[ "$path" != *$pattern* ]] && continue
    values=()
    for refpng in "$corpus/$refs/$path"/frame_*.png; do
      frame=$(basename "$refpng" .png); frame=$((10#${frame#frame_}))
      mine="$out/$path/frame_$frame.png"
      mkdir -p "$out/$path"
      if "$brix" render "$corpus/$path" -o "$mine" --frame "$frame" --size 512x512 2>/dev/null; then
        values+=("$(psnr_of "$mine" "$refpng" "$out/$path/frame_$frame-diff.png")")
      else
        values+=(0)
      fi
    done
    report "$path" "${values[@]}"
  done
fi
echo "summary: $good of $files files at 25 dB or more; mean $(awk -v t="$total" -v n="$files" 'BEGIN { if (n) printf "%.2f", t / n; else print 0 }') dB"
