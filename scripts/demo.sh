#!/usr/bin/env bash
# The main job: build brix and render the bundled examples to pictures in out/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh
# The same folder and options as the test command's optimised build: whichever
# of the two runs first, the other reuses the build instead of reconfiguring it.
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release -DBRIX_TESTS=ON -DBRIX_BENCH=ON -DBRIX_TOOLS=ON
brix=build/release/tools/brix
mkdir -p out
$brix render examples/sample.json -o out/sample.png --frame 30
$brix render examples/sample.json -o out/sample.webp --quiet
$brix render examples/sample.json -o out/sample.gif --quiet
$brix sheet examples/sample.json -o out/sample-sheet.png --quiet
for example in masks_and_mattes trim_paths repeater; do
  $brix render "examples/$example.json" -o "out/$example.webp" --quiet
done
echo "wrote out/sample.png, out/sample.webp, out/sample.gif, out/sample-sheet.png and a WebP of every example"
