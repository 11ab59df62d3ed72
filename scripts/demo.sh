#!/usr/bin/env bash
# The main job: build brix and render the bundled sample animation to pictures in out/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release -DBRIX_TESTS=OFF -DBRIX_BENCH=OFF
mkdir -p out
build/release/tools/brix render examples/sample.json -o out/sample.png --frame 30
echo "wrote out/sample.png"
