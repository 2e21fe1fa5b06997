#!/usr/bin/env bash
# Writes seed scene files for the scene-file fuzz target into the folder $1: the example scenes and the small
# scenes of the loader's and the golden exports' tests.
set -euo pipefail
out=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
cp "$here"/../examples/*.json "$here"/../tests/data/scene.json "$here"/../tests/golden/data/refused.json "$out"/
