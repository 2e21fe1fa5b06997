#!/usr/bin/env bash
# Writes seed KXCZ archives for the KXCZ fuzz target into the folder $1: stored and zstd members (compressed by the
# zstd tool), directories and metadata of every kind, laid out by a small writer of the format.
set -euo pipefail
out=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'print("hello")\n' > "$work/init.lua"
seq 1 3000 > "$work/numbers.txt"
zstd -q -19 -c "$work/numbers.txt" > "$work/numbers.zst"
python3 - "$out" "$work" <<'PY'
import struct, sys
out, work = sys.argv[1], sys.argv[2]

def archive(members, directories=(), leading=b""):
    data = bytearray(b"SEED")
    pool = bytearray()
    def ref(text):
        at = len(pool)
        pool.extend(text)
        return at, len(text)
    strings, floats, ints = [], [], []
    records, counts, names = [], [], []
    for name, stored, size, zstd, meta in members:
        records.append(struct.pack("<QQQQ", len(data), len(stored), size, 1600000000) + bytes([zstd]) + bytes(15))
        data.extend(stored)
        c = [0, 0, 0]
        for key, value in meta:
            k = ref(key)
            if isinstance(value, bytes):
                v = ref(value)
                strings.append(struct.pack("<IIII", k[0], k[1], v[0], v[1])); c[0] += 1
            elif isinstance(value, float):
                floats.append(struct.pack("<IId", k[0], k[1], value)); c[1] += 1
            else:
                ints.append(struct.pack("<IIq", k[0], k[1], value)); c[2] += 1
        counts.append(struct.pack("<QQQ", *c))
        names.append(struct.pack("<QQ", *ref(name)))
    dir_names = [struct.pack("<QQ", *ref(d)) for d in directories]
    index = struct.pack("<I", 0)
    index += struct.pack("<Q", len(leading)) + leading
    index += struct.pack("<Q", len(pool)) + bytes(pool)
    for items in (strings, floats, ints):
        index += struct.pack("<Q", len(items)) + b"".join(items)
    index += struct.pack("<Q", len(directories)) + b"".join(dir_names)
    index += b"".join(struct.pack("<Q", 100 + i) for i in range(len(directories)))
    index += struct.pack("<Q", len(members)) + b"".join(records) + b"".join(counts) + b"".join(names)
    index += bytes(32 * len(members))
    return bytes(data) + index + struct.pack("<QQQQI", len(index), 0, 0, 0, 3) + b"KXCZ"

init = open(work + "/init.lua", "rb").read()
numbers = open(work + "/numbers.txt", "rb").read()
frame = open(work + "/numbers.zst", "rb").read()
seeds = {
    "empty.kxcz": archive([]),
    "stored.kxcz": archive([(b"scripts/init.lua", init, len(init), 0, [])], [b"scripts"]),
    "zstd.kxcz": archive([(b"data/numbers.txt", frame, len(numbers), 1, [])], [b"data"], b"lead"),
    "meta.kxcz": archive([(b"a.txt", init, len(init), 0, [(b"kind", b"text"), (b"scale", 0.5), (b"lod", 3)]),
                          (b"b/c.txt", frame, len(numbers), 1, [(b"kind", 7)])], [b"b", b"b/d"]),
}
for name, data in seeds.items():
    with open(out + "/" + name, "wb") as f:
        f.write(data)
PY
