#!/usr/bin/env bash
# Writes seed chunks for the Lua chunk fuzz target into the folder $1: scripts compiled by luac5.1, with and
# without debug information (the target turns the library's layout into the system's).
set -euo pipefail
out=$(realpath "$1")
data=$(realpath "$(dirname "$0")/../tests/lua/data")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/shapes.lua" <<'LUA'
local up, n = "upvalue", 0
local function count(...) n = n + select('#', ...) return n end
local t = { 1, 2.5, -0.0, 1e300, true, false, nil, "", "text\0with nul", [up] = count }
for i, v in ipairs(t) do t[i] = tostring(v) .. up end
return function(a, b, ...)
  local function inner() return a, b, up, function() return n end end
  while a do a = a - 1 if a < 0 then break end end
  return inner, count(...), #t, t[up]
end
LUA
printf 'return\n' > "$work/empty.lua"
for script in "$data/closures.lua" "$work/shapes.lua" "$work/empty.lua"; do
  name=$(basename "$script" .lua)
  luac5.1 -o "$out/$name.luac" "$script"
  luac5.1 -s -o "$out/$name.stripped.luac" "$script"
done
