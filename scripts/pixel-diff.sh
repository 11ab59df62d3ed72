#!/usr/bin/env bash
# Renders every corpus animation with two builds of the brix command and
# compares the pictures pixel by pixel, for checking that a change keeps
# pixels as they were (or within rounding).
#
#   scripts/pixel-diff.sh BEFORE_BRIX AFTER_BRIX [OUT_DIR] [REGEX]
#
# Frames 0, 15 and 45 (the last one when shorter) of each file at 512x512 go
# to OUT_DIR/before and OUT_DIR/after (default out/pixel-diff); pictures
# already in OUT_DIR/before are kept, so a second run against the same
# "before" build renders only the "after" side. Prints one
# line per picture that differs by more than 2 in a channel, then how many
# pictures were compared, how many differ at all and the largest difference.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
before=$(realpath "$1"); after=$(realpath "$2")
out=${3:-$root/out/pixel-diff}
pattern=${4:-}
corpus=$(realpath "$root/../shared/corpus")
compare=$(realpath "$root/../shared/tools/compare/compare-dirs.mjs")
mkdir -p "$out/before" "$out/after"
rm -f "$out"/after/*.png

cd "$corpus"
for doc in $(find . -type f \( -name '*.json' -o -name '*.lottie' -o -name '*.zip' \) \
               -not -path './ref*' -not -path './fault-cases/*' -not -name 'MANIFEST*' | sort); do
  doc=${doc#./}
  [ -n "$pattern" ] && ! [[ "$doc" =~ $pattern ]] && continue
  name=${doc//\//_}
  for frame in 0 15 45; do
    [ -f "$out/before/$name-$frame.png" ] ||
      "$before" render "$doc" -o "$out/before/$name-$frame.png" --frame $frame --size 512x512 --quiet 2>/dev/null
    "$after" render "$doc" -o "$out/after/$name-$frame.png" --frame $frame --size 512x512 --quiet 2>/dev/null
  done
done

node "$compare" "$out/before" "$out/after" --threshold 2 --json > "$out/result.json" 2>/dev/null
node -e '
const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
const pairs = r.rows;
let differ = 0, worst = 0, worstName = "";
for (const p of pairs) {
  if (p.max_diff > 0) differ++;
  if (p.max_diff > worst) { worst = p.max_diff; worstName = p.file; }
  if (p.max_diff > 2) console.log(`${p.file}  max ${p.max_diff}  over-2 ${(+p.over_pct).toFixed(3)} %  ${p.psnr} dB`);
}
console.log(`${pairs.length} pictures, ${differ} differ, largest difference ${worst}${worstName ? " (" + worstName + ")" : ""}`);
' "$out/result.json"
