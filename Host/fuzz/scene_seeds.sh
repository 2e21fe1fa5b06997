#!/usr/bin/env bash
# Writes seed scene files for the scene-file fuzz target into the folder $1: the example scenes, the small scenes
# of the loader's and the golden exports' tests, the argument controllers' scenes (some with sub-controllers of
# the wrong kind) and the crafted scenes of seeds/ (a configuration folder named by the scene, keys further apart
# than 2^31 ticks, a fan of faces on one vertex, a user text that never ends, objects one a line, nodes nested to
# the bound with a transform on the deepest, texts with unpaired surrogate escapes and with invalid UTF-8, argument
# controllers that hold the one before in two or three slots, a chain of them all holding one shared controller,
# a transform just under the evaluation bound that 1,000 nodes share or that moves a node with 1,000 children, user
# texts and saved user uniforms that would keep one call busy for hours or crash it).
set -euo pipefail
out=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
cp "$here"/../examples/*.json "$here"/../tests/data/scene.json "$here"/../tests/golden/data/refused.json \
  "$here"/seeds/*.json "$out"/
for scene in "$here"/../../Kivrel2/tests/data/*.json; do
  cp "$scene" "$out/kivrel_$(basename "$scene")"
done
