-- Closures, upvalues, nested functions, varargs and every constant kind.
local function counter(start)
  local n = start
  return function(step)
    n = n + (step or 1)
    return n
  end
end

local function outer(...)
  local args = { ... }
  local function inner(k)
    local function deepest() return args[k] end
    return deepest()
  end
  return inner
end

local c = counter(10)
local t = { yes = true, no = false, int = 42, neg = -7.25, big = 1e300, tiny = 2 ^ -1074,
            empty = "", zero = "a\0b", long = string.rep("xy", 300), none = nil }
local out = {
  c(), c(5), tostring(t.yes), tostring(t.no), t.int, string.format("%.17g", t.neg),
  string.format("%.17g", t.big), string.format("%.17g", t.tiny), "[" .. t.empty .. "]",
  #t.zero, string.byte(t.zero, 2), #t.long, outer("p", "q", "r")(2), select("#", nil, nil),
  tostring(t.none), "\228\184\173",
}
for i = 1, #out do out[i] = tostring(out[i]) end
return table.concat(out, ",")
