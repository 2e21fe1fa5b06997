#!/usr/bin/env bash
# Writes seed scene files for the scene-file fuzz target into the folder $1: the example scenes, the small scenes
# of the loader's and the golden exports' tests, and the argument controllers' scenes (some with sub-controllers of
# the wrong kind).
set -euo pipefail
out=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
cp "$here"/../examples/*.json "$here"/../tests/data/scene.json "$here"/../tests/golden/data/refused.json "$out"/
for scene in "$here"/../../Kivrel2/tests/data/*.json; do
  cp "$scene" "$out/kivrel_$(basename "$scene")"
done
