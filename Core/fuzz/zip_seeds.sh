#!/usr/bin/env bash
# Writes seed archives for the zip fuzz targets into the folder $1, made by zip and Python's zipfile.
set -euo pipefail
out=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p tree/sub
printf 'hello, archive\n' > tree/a.txt
seq 1 200 > tree/sub/numbers.txt
: > tree/empty.txt
zip -q -r -0 "$out/stored.zip" tree
zip -q -r -9 "$out/deflated.zip" tree
zip -q -r -fz "$out/zip64.zip" tree
zip -q -r -Z bzip2 "$out/bzip2.zip" tree
zip -q -r -X -D "$out/plain.zip" tree
python3 - "$out" <<'PY'
import sys, zipfile
out = sys.argv[1]
with zipfile.ZipFile(out + "/python.zip", "w", zipfile.ZIP_DEFLATED) as z:
    info = zipfile.ZipInfo("folder/", (2021, 3, 4, 5, 6, 8))
    info.external_attr = 0x10
    z.writestr(info, "")
    z.writestr("folder/text.txt", "text " * 40)
    z.writestr("../outside.txt", "outside")
    z.writestr(".metadata.json", '{"folder/text.txt": {"kind": {"type": "string", "value": "text"}}}')
PY
