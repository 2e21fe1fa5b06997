// What a unit of a user text's work takes, one text a row. Each row runs one text as a node's text runs
// ("p={" .. text .. "}" in a fresh environment with the auxiliary script's functions), allowed a call's whole
// bound, and measures the processor time of its compile and run and the work it was charged. Two kinds of rows:
//  - ordinary: the idioms real scenes hold, each looping enough to take a measurable time. A unit must stand for
//    at least 0.01 µs of them (goal: at least 0.01 µs per unit, and kept), or real texts run out of work long
//    before they take any time worth bounding.
//  - slowest: the slowest case of each loop the work charges, in the interpreter, the compiler and the library.
//    A unit must stand for at most 0.1 µs of them (goal: at most 0.1 µs per unit), or a text that never ends
//    takes longer than a call's bound promises. Texts that never end are stopped after their whole bound, and
//    their time divided by that bound is their rate.
// A row's figures are the medians of its runs over five interleaved repetitions. The program prints a table of
// the rows (processor µs of one run, units charged, µs per unit, how the run ended, the goal and whether it is
// met) and how many rows of each kind meet their goal. Build in release to measure; BM_Rate/<row> runs one row
// (rows count from 0 in the table's order):
//   build/release/UVKUtils/uvkutils_rates_benchmark [--benchmark_filter='BM_Rate/12$']
#include <benchmark/benchmark.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "host/interface.h"
#include "host/scene.h"
#include "interleaved_repetitions.h"
#include "interpreter_view.h"
#include "kxvfs/lua/kx_lua.h"
#include "params_lua_wrapper.h"
#include "user_text_budget.h"
#include "user_text_sandbox.h"
#include "win32/testing/files.h"

namespace {

using kx::bench::median;

enum class Kind { kOrdinary, kSlowest };

struct Row {
    std::string name;
    Kind kind;
    // What a node's property text holds: the fields of "p={...}".
    std::string text;
    // The collation strings are compared under while the text runs; the benchmark's own ("C") when null.
    const char* collation = nullptr;
    // Makes the text when it takes long to make, the first time the row runs; `text` is not read then.
    std::string (*make)() = nullptr;
};

// One run of a row's text.
struct Run {
    double micros = 0;
    double units = 0;
    std::string ending;
};

// The functions texts see beside the libraries: a scene's vec3, the base functions the sandbox bounds, pcall and a
// helper that catches with it.
constexpr const char* kAuxScript =
    "function vec3(x, y, z) return {'vec3', x, y, z} end\n"
    "tostring, tonumber, unpack, select = tostring, tonumber, unpack, select\n"
    "pcall = pcall\n"
    "function try(f, ...) return pcall(f, ...) end\n";

// "a = (function() <body> end)()": a field whose value the body computes.
std::string computed(const std::string& body) { return "a = (function() " + body + " end)()"; }

// `count` copies of `piece`, `separator` between them.
std::string repeated(const std::string& piece, int count, const std::string& separator = "") {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += (i ? separator : "") + piece;
    return out;
}

// "v<first>, v<first + 1>, ..., v<last>"
std::string names(int first, int last) {
    std::string out;
    for (int i = first; i <= last; ++i)
        out += (i > first ? ", v" : "v") + std::to_string(i);
    return out;
}

// A table's hash of a number is the sum of the double's two 32-bit halves.
std::uint32_t numberHash(double value) {
    std::uint64_t bits;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    return std::uint32_t(bits) + std::uint32_t(bits >> 32);
}

// The m-th number in [2^52, 2^53) whose hash is `hash`: its high half is 0x43300000 + m, its low half the rest.
std::string numberWithHash(std::uint32_t hash, std::uint32_t m) {
    const std::uint64_t high = 0x43300000u + m;
    const std::uint64_t low = std::uint32_t(hash - std::uint32_t(high));
    return std::to_string((std::uint64_t{1} << 52) + (std::uint64_t(m) << 32) + low);
}

// The same numbers made by the text, all of hash 0: `2^52 + j * 2^32 + (-0x43300000 - j) % 2^32`.
constexpr const char* kCollidingKey = "2^52 + j * 2^32 + (-1127219200 - j) % 2^32";

// `p0 = vec3(0.25, -0.5, 0.75), p1 = vec3(0.25, -1.5, 0.75), ...`
std::string vec3Fields(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? ", p" : "p") + std::to_string(i) + " = vec3(0.25, -" + std::to_string(i) + ".5, 0.75)";
    return text;
}

// `w0 = 0.25, w1 = 1.25, ...`
std::string numberFields(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? ", w" : "w") + std::to_string(i) + " = " + std::to_string(i) + ".25";
    return text;
}

// A text whose `#t` finds the border of keys 1..count, all in the hash part of t, each key that the border's
// search probes at the end of a chain of numbers sharing its main position (a probe of a missing key walks its
// whole chain), the chains filling a hash part of 2^15 nodes. The table is made by a constructor, which puts every
// key in the hash part it sizes for them and never rehashes.
std::string lengthOfChainedKeys(int count) {
    constexpr int kNodes = 1 << 15;
    // The keys the search of the border from 0 probes: doubling until one is missing, then halving the gap.
    std::vector<std::uint32_t> probes;
    std::uint32_t present = 0, absent = 1;
    while (absent <= std::uint32_t(count)) {
        probes.push_back(absent);
        present = absent;
        absent *= 2;
    }
    probes.push_back(absent);
    while (absent - present > 1) {
        const std::uint32_t middle = (present + absent) / 2;
        probes.push_back(middle);
        (middle <= std::uint32_t(count) ? present : absent) = middle;
    }
    const int perChain = (kNodes - count) / int(probes.size());
    std::vector<std::string> keys;
    for (int k = 1; k <= count; ++k) {
        if (std::find(probes.begin(), probes.end(), std::uint32_t(k)) == probes.end())
            keys.push_back(std::to_string(k));
    }
    for (const std::uint32_t probe : probes) {
        const std::uint32_t hash = numberHash(double(probe));
        // A key set second in its chain stays last: each later one is linked right after the chain's first.
        for (int m = 1; m <= perChain; ++m) {
            keys.push_back(numberWithHash(hash, std::uint32_t(m)));
            if (m == 1 && probe <= std::uint32_t(count))
                keys.push_back(std::to_string(probe));
        }
    }
    std::string constructor;
    for (const std::string& key : keys)
        constructor += (constructor.empty() ? "[" : ", [") + key + "] = 0";
    return computed("local t = {" + constructor + "} while true do local n = #t end");
}

// `{1, 2, ..., count}` all in the hash part.
std::string lengthOfHashedKeys(int count) {
    std::string constructor;
    for (int k = 1; k <= count; ++k)
        constructor += (k > 1 ? ", [" : "[") + std::to_string(k) + "] = 0";
    return computed("local t = {" + constructor + "} while true do local n = #t end");
}

// A function `build(steps)` returning 100 * steps copies of `value`, each step a tail call adding 100 of them.
std::string buildVarargs(const std::string& value) {
    return "local function build(n, ...) if n == 0 then return ... end return build(n - 1, " +
           repeated(value, 100, ", ") + ", ...) end ";
}
const std::string kBuildVarargs = buildVarargs("1");

// Texts whose 600 strings of 8 KiB share one chain of the string table (Lua 5.1's hash of an 8 KiB string reads
// every 257th byte from the end, never bytes 8185-8187), then string.rep calls whose 8 KiB pieces land in it.
const std::string kCollidingStringsThenRep =
    computed("local t, rep = {}, string.rep for i = 0, 599 do"
             " local a, b, c = i % 10, (i - i % 10) / 10 % 10, (i - i % 100) / 100"
             " t[i + 1] = rep('x', 8184) .. string.char(65 + a, 65 + b, 65 + c) .. rep('x', 5) end"
             " while true do rep('x', 16384) end");

// `count` integers from 1,000,000 on whose texts share the low 14 bits of Lua's string hash: their strings fall in
// one chain of a string table of up to 2^14 buckets.
std::string numbersInOneChain(int count) {
    std::string list;
    for (std::uint32_t n = 1'000'000; count > 0; ++n) {
        const std::string text = std::to_string(n);
        if ((lu::interp::stringHash(text.data(), text.size()) & 0x3FFF) == 7) {
            list += (list.empty() ? "" : ", ") + text;
            --count;
        }
    }
    return list;
}

// A global name looked up past 199 locals in each of `depth` nested functions, `count` times; only compiled.
std::string namesPastLocals(int depth, int count) {
    std::string text = "a = function() ";
    for (int level = 0; level < depth; ++level)
        text += "local " + names(1, 199) + " local f = function() ";
    text += "local " + names(1, 199) + " local x = " + repeated("g", count, " + ") + " end";
    for (int level = 0; level < depth; ++level)
        text += " end";
    return text;
}

std::vector<Row> makeRows() {
    const std::string longDigits = "local s = '0.' .. string.rep('1', 2^20 - 2) ";
    return {
        // Ordinary: what real scenes' texts do.
        {"append t[#t + 1] = i, 1,000", Kind::kOrdinary,
         computed("local t = {} for i = 1, 1000 do t[#t + 1] = i end return #t")},
        {"append t[#t + 1] = i, 10,000", Kind::kOrdinary,
         computed("local t = {} for i = 1, 10000 do t[#t + 1] = i end return #t")},
        {"table.insert(t, i) at the end, 10,000", Kind::kOrdinary,
         computed("local t = {} for i = 1, 10000 do table.insert(t, i) end return #t")},
        {"table.insert(t, 1, i) at the front, 300", Kind::kOrdinary,
         computed("local t = {} for i = 1, 300 do table.insert(t, 1, i) end return #t")},
        {"string.format('%d:%0.2f') into a list, table.concat, 300", Kind::kOrdinary,
         computed("local p = {} for i = 1, 300 do p[#p + 1] = string.format('%d:%0.2f', i, i / 3) end "
                  "return table.concat(p, ',')")},
        {"string joins with .. in a loop, 300", Kind::kOrdinary,
         computed("local s = '' for i = 1, 300 do s = s .. 'item' .. i .. ';' end return s")},
        {"nested table constructors, 1,000", Kind::kOrdinary,
         computed("local t = {} for i = 1, 1000 do t[i] = {name = 'n' .. i, pos = {x = i, y = 2 * i, z = 0}, "
                  "tags = {'a', 'b', 'c'}} end return #t")},
        {"while #t < n do t[#t + 1] = ... end, 10,000", Kind::kOrdinary,
         computed("local t = {} while #t < 10000 do t[#t + 1] = #t * 0.5 end return #t")},
        {"300 vec3 fields", Kind::kOrdinary, vec3Fields(300)},
        {"3,000 vec3 fields", Kind::kOrdinary, vec3Fields(3000)},
        {"vec3 in a loop, 3,000", Kind::kOrdinary,
         computed("local t = {} for i = 1, 3000 do t[i] = vec3(i, i * 0.5, -i) end return #t")},
        {"table.sort of 300 numbers, 20 lists", Kind::kOrdinary,
         computed("local n = 0 for r = 1, 20 do local t = {} for i = 1, 300 do t[i] = (i * 7919 + r) % 1009 end "
                  "table.sort(t) n = n + t[1] end return n")},
        {"string.sub/byte/char/upper on short strings, 2,000", Kind::kOrdinary,
         computed("local s, n = 'Door_Left_01', 0 for i = 1, 2000 do local part = s:sub(1, 4):upper() "
                  "n = n + string.byte(part, 2) + #string.char(65 + i % 26) + #string.sub(s, -2) end return n")},
        {"numeric for loop summing, 100,000", Kind::kOrdinary,
         computed("local s = 0 for i = 1, 100000 do s = s + i * 0.5 end return s")},
        {"math functions in a loop, 10,000", Kind::kOrdinary,
         computed("local s = 0 for i = 1, 10000 do s = s + math.floor(math.sin(i) * 100) + math.sqrt(i) end "
                  "return s")},
        {"field list of 1,000 numbers", Kind::kOrdinary, numberFields(1000)},
        {"table.concat of 2,000 numbers into a csv, 10 lists", Kind::kOrdinary,
         computed("local n = 0 for r = 1, 10 do local t = {} for i = 1, 2000 do t[i] = i + r end "
                  "n = n + #table.concat(t, ',') end return n")},
        {"string.format('%5.2f'), tostring and .. of 1,000 numbers", Kind::kOrdinary,
         computed("local n = 0 for i = 1, 1000 do n = n + #string.format('%5.2f', i / 7) + #tostring(i * 0.5) "
                  "+ #('v' .. i) end return n")},
        {"math.fmod and math.mod of small numbers, 10,000", Kind::kOrdinary,
         computed("local s = 0 for i = 1, 10000 do s = s + math.fmod(i * 7.5, 360) + math.mod(i, 7) end return s")},
        {"pcall of a call that does not fail, 10,000", Kind::kOrdinary,
         computed("local function twice(v) return v * 2 end local s = 0 for i = 1, 10000 do "
                  "local ok, v = pcall(twice, i) s = s + v end return s")},
        {"a helper catching now and then: try(f, v), one call in ten failing, 3,000", Kind::kOrdinary,
         computed("local function half(v) return v / 2 end local s = 0 for i = 1, 3000 do "
                  "local ok, v = try(half, i % 10 == 0 and {} or i) if ok then s = s + v end end return s")},
        {"find of a word and a plain find in a line, 3,000", Kind::kOrdinary,
         computed("local line, n = 'door_left_01 hinge=left angle=90 locked', 0 for i = 1, 3000 do "
                  "n = n + (line:find('angle') or 0) + (line:find('=', 1, true) or 0) end return n")},
        {"match with captures of key=value, 3,000", Kind::kOrdinary,
         computed("local n = 0 for i = 1, 3000 do "
                  "local k, v = ('speed_' .. i .. ' = ' .. i * 2):match('^([%w_]+)%s*=%s*(%d+)$') "
                  "n = n + #k + v end return n")},
        {"gsub with a string, a table and a function, 1,000", Kind::kOrdinary,
         computed("local names, n = {left = 'L', right = 'R'}, 0 for i = 1, 1000 do local s = 'wheel_left_' .. i "
                  "n = n + #s:gsub('_', '.') + #s:gsub('%a+', names) + #s:gsub('%d+', function(d) return d * 2 end) "
                  "end return n")},
        {"gmatch splitting a line of 20 fields, 300", Kind::kOrdinary,
         computed("local line = ('12.5,'):rep(19) .. '12.5' local n = 0 for i = 1, 300 do "
                  "for field in line:gmatch('[^,]+') do n = n + field end end return n")},
        {"trim of a 1 KB string, 300", Kind::kOrdinary,
         computed("local s = '  ' .. ('word '):rep(200) .. '  ' local n = 0 for i = 1, 300 do "
                  "n = n + #s:gsub('^%s*(.-)%s*$', '%1') end return n")},

        // Slowest: tables.
        {"colliding number keys: filling one chain (to 2^15 keys)", Kind::kSlowest,
         computed(std::string("local t, j = {}, 0 while true do t[") + kCollidingKey + "] = true j = j + 1 end")},
        {"colliding number keys: a missing key looked up in a chain of 4,097", Kind::kSlowest,
         computed(std::string("local t = {} for j = 0, 4096 do t[") + kCollidingKey +
                  "] = true end local j = 5000 local miss = " + kCollidingKey +
                  " while true do local x = t[miss] end")},
        {"a table of 16,384 keys in one chain rehashed at one size", Kind::kSlowest,
         computed("local t, s = {}, 16383 * 2^-52 for j = 0, 16383 do t[1 + j * s] = true end "
                  "local j = 16384 while true do t[1 + (j - 1) * s] = nil t[1 + j * s] = true j = j + 1 end")},
        {"# of 10,000 integer keys in the hash part", Kind::kSlowest, lengthOfHashedKeys(10000)},
        {"# of 1,000 integer keys in the hash part, probes at the end of long chains", Kind::kSlowest,
         lengthOfChainedKeys(1000)},
        {"table.maxn of 2^17 entries", Kind::kSlowest,
         computed("local t = {} for i = 1, 2^17 do t[i] = i end local maxn = table.maxn while true do maxn(t) end")},
        {"table.maxn of 2^17 slots emptied in place", Kind::kSlowest,
         computed("local t = {} for i = 1, 2^17 do t[i] = i end for i = 1, 2^17 do t[i] = nil end "
                  "local maxn = table.maxn while true do maxn(t) end")},
        {"new keys moving the keys of a chain of 8,192 out of their way", Kind::kSlowest,
         computed("local t = {} local function key(h, j) return 2^52 + j * 2^32 + (h - 1127219200 - j) % 2^32 end "
                  "for j = 0, 8191 do t[key(0, j)] = true end for h = 16382, 8192, -1 do t[key(h, 1)] = true end "
                  "return 1")},
        {"# by the linear search of a table that defeats its doubling", Kind::kSlowest,
         computed("local t = {} for i = 1, 2^16 do t[i] = true end local k = 2^16 + 1 "
                  "while k <= 2^31 do t[k] = true k = k * 2 end while true do local n = #t end")},
        {"table.insert at the front of a list of 100,000", Kind::kSlowest,
         computed("local t = {} for i = 1, 100000 do t[i] = i end local insert = table.insert "
                  "while true do insert(t, 1, 0) end")},
        {"table.insert below position 1 of an empty table, 100,000 moves", Kind::kSlowest,
         computed("local insert = table.insert while true do insert({}, -100000, 1) end")},
        {"table.insert({}, -2147483647, 1)", Kind::kSlowest, "a = table.insert({}, -2147483647, 1)"},
        {"table.remove(t, 1) of a list of 100,000", Kind::kSlowest,
         computed("local t = {} for i = 1, 100000 do t[i] = i end local remove = table.remove "
                  "while true do remove(t, 1) t[#t + 1] = 0 end")},
        {"table.foreach of 2^15 keys emptied in place", Kind::kSlowest,
         computed("local t = {} for i = 1, 2^15 do t['k' .. i] = i end for i = 1, 2^15 do t['k' .. i] = nil end "
                  "local foreach, f = table.foreach, function() end while true do foreach(t, f) end")},
        {"table.foreachi of 100,000 elements with an empty function", Kind::kSlowest,
         computed("local t = {} for i = 1, 100000 do t[i] = i end local foreachi, f = table.foreachi, "
                  "function() end while true do foreachi(t, f) end")},

        // Slowest: the compiler.
        {"compile: an elseif chain of 100,000", Kind::kSlowest,
         "a = (function(x) if x then " + repeated("elseif x then ", 100000) + "end end)(false)"},
        {"compile: one loop holding 130,000 do break end", Kind::kSlowest,
         "a = (function(x) while x do " + repeated("do break end ", 130000) + "end end)(false)"},
        {"compile: a chain of 50,000 ands", Kind::kSlowest,
         "a = (function(x) return x" + repeated(" and x", 50000) + " end)(false)"},
        {"compile: 32,000 colliding number constants", Kind::kSlowest,
         [] {
             std::string list;
             for (std::uint32_t m = 0; m < 32000; ++m)
                 list += (m ? ", " : "") + numberWithHash(0, m);
             return "a = {" + list + "}";
         }()},
        {"compile: a name looked up past 199 locals in 60 nested functions, 50,000 times", Kind::kSlowest,
         namesPastLocals(60, 50000)},

        // Slowest: values moved by calls, returns, varargs and registers.
        {"30,000 varargs passed to string.byte('', 1, 0, ...)", Kind::kSlowest,
         computed(kBuildVarargs + "local byte = string.byte local function loop(...) while true do "
                                  "byte('', 1, 0, ...) end end return loop(build(300))")},
        {"a tail call passing 30,000 varargs", Kind::kSlowest,
         computed(kBuildVarargs + "local function loop(...) return loop(...) end return loop(build(300))")},
        {"RETURN of 20,000 values passed on", Kind::kSlowest,
         computed(kBuildVarargs + "local function pass(...) return ... end local function loop(...) "
                                  "while true do pass(pass(...)) end end return loop(build(200))")},
        {"a table made of 30,000 varargs (SETLIST)", Kind::kSlowest,
         computed(kBuildVarargs + "local function loop(...) while true do local t = {...} end end "
                                  "return loop(build(300))")},
        {"select('#', ...) of 30,000 varargs", Kind::kSlowest,
         computed(kBuildVarargs + "local function loop(...) while true do local n = select('#', ...) end end "
                                  "return loop(build(300))")},
        {"CONCAT of 180 short values", Kind::kSlowest,
         computed("local a = 'ab' while true do local s = " + repeated("a", 180, " .. ") + " end")},
        {"a vararg function given 30,000 values it keeps in its arg table", Kind::kSlowest,
         computed(kBuildVarargs + "local function keep(...) end local function loop(...) while true do keep(...) "
                                  "end end return loop(build(300))")},
        {"recursion 19,000 deep, each frame closing an upvalue", Kind::kSlowest,
         computed("local function f(n) local g = function() return n end if n > 0 then f(n - 1) end end "
                  "while true do f(19000) end")},
        {"LOADNIL of 199 registers", Kind::kSlowest, computed("while true do local " + names(1, 199) + " end")},
        {"closures capturing 60 locals past 120 open upvalues", Kind::kSlowest,
         computed("local " + names(1, 180) + " local k1 = function() return " + names(121, 180) +
                  " end local k2 = function() return " + names(61, 120) +
                  " end while true do local f = function() return " + names(1, 60) + " end end")},
        {"closures with no upvalue made in a frame of 190 open upvalues", Kind::kSlowest,
         computed("local " + names(1, 190) + " local k1 = function() return " + names(1, 60) +
                  " end local k2 = function() return " + names(61, 120) + " end local k3 = function() return " +
                  names(121, 180) + " end local k4 = function() return " + names(181, 190) +
                  " end while true do local f = function() end end")},
        {"closures of 60 fresh locals, closed each pass", Kind::kSlowest,
         computed("while true do local " + names(1, 60) + " = 1 local f = function() return " + names(1, 60) +
                  " end end")},

        // Slowest: strings compared, converted and made.
        {"s < s on 1 MiB strings", Kind::kSlowest,
         computed("local rep = string.rep local s, u = rep('x', 2^20 - 1) .. 'a', rep('x', 2^20 - 1) .. 'b' "
                  "while true do local b = s < u end")},
        {"s < s on 1 MiB strings, en_US.UTF-8 collation", Kind::kSlowest,
         computed("local rep = string.rep local s, u = rep('x', 2^20 - 1) .. 'a', rep('x', 2^20 - 1) .. 'b' "
                  "while true do local b = s < u end"),
         "en_US.UTF-8"},
        {"s < s on 1 MiB of NULs", Kind::kSlowest,
         computed("local rep = string.rep local s, u = rep('\\0', 2^20 - 1) .. 'a', rep('\\0', 2^20 - 1) .. 'b' "
                  "while true do local b = s < u end")},
        {"arithmetic on a 1 MiB numeric string", Kind::kSlowest,
         computed(longDigits + "while true do local n = s + 1 end")},
        {"a for loop from a 1 MiB numeric string (FORPREP)", Kind::kSlowest,
         computed(longDigits + "while true do for i = s, 0 do end end")},
        {"tonumber of a 1 MiB numeric string", Kind::kSlowest,
         computed(longDigits + "while true do local n = tonumber(s) end")},
        {"tonumber(s, 16) of a 1 MiB string", Kind::kSlowest,
         computed("local s = string.rep('1', 2^20) while true do local n = tonumber(s, 16) end")},
        {"tostring of a 1 MiB string", Kind::kSlowest,
         computed("local s = string.rep('x', 2^20) while true do local v = tostring(s) end")},
        {"string.format('%99.99f', 1e308) in a loop", Kind::kSlowest,
         computed("local format = string.format while true do format('%99.99f', 1e308) end")},
        {"string.format of 7,800 %s of empty strings", Kind::kSlowest,
         computed(buildVarargs("''") + "local f, format = ('%s'):rep(7800), string.format "
                                       "local function loop(...) while true do format(f, ...) end end "
                                       "return loop(build(78))")},
        {"string.format of %s of 41,000 bytes beside 100 %99.99f of -1e308 writing as many", Kind::kSlowest,
         computed(buildVarargs("-1e308") + "local s, format = string.rep('x', 41000), string.format "
                                          "local f = '%s' .. ('%99.99f'):rep(100) local function loop(...) "
                                          "while true do format(f, s, ...) end end return loop(build(1))")},
        {"string.format of 100 %.f of 5e-324", Kind::kSlowest,
         computed(buildVarargs("5e-324") + "local format, f = string.format, ('%.f'):rep(100) "
                                          "local function loop(...) while true do format(f, ...) end end "
                                          "return loop(build(1))")},
        {"string.format of 100 %.99e of 2^-1060", Kind::kSlowest,
         computed(buildVarargs("2^-1060") + "local format, f = string.format, ('%.99e'):rep(100) "
                                           "local function loop(...) while true do format(f, ...) end end "
                                           "return loop(build(1))")},
        {"%q of 512 KiB of NULs", Kind::kSlowest,
         computed("local s, format = string.rep('\\0', 2^19 - 16), string.format "
                  "while true do format('%q', s) end")},
        {"numbers of 15 digits joined by ..", Kind::kSlowest,
         computed("local x = 1.234567891234e300 while true do local s = x .. x .. x .. x .. x .. x .. x .. x end")},
        {"tostring of a number of 15 digits", Kind::kSlowest,
         computed("local x, tostring = 1.234567891234e300, tostring while true do local s = tostring(x) end")},
        {"table.concat of 2,000 numbers of 15 digits", Kind::kSlowest,
         computed("local t = {} for i = 1, 2000 do t[i] = i * 1.234567891234e300 end local concat = table.concat "
                  "while true do local s = concat(t) end")},
        {"table.concat of 2,000 numbers whose strings share one chain", Kind::kSlowest, "", nullptr,
         [] {
             return computed("local t = {" + numbersInOneChain(2000) + "} local concat = table.concat "
                             "while true do local s = concat(t) end");
         }},
        {"string.dump of a function of 3,000 statements", Kind::kSlowest,
         computed("local f = function() local a = 0 " + repeated("a = a + 1 ", 3000) +
                  "end local dump = string.dump while true do dump(f) end")},
        {"string.rep('x', 16384) in a loop", Kind::kSlowest,
         computed("local rep = string.rep while true do rep('x', 16384) end")},
        {"600 strings of 8 KiB in one string-table chain, then string.rep", Kind::kSlowest,
         kCollidingStringsThenRep},
        {"upper of 1 MiB", Kind::kSlowest,
         computed("local s = string.rep('x', 2^20) while true do local u = s:upper() end")},
        {"lower of 1 MiB", Kind::kSlowest,
         computed("local s = string.rep('X', 2^20) while true do local u = s:lower() end")},
        {"reverse of 1 MiB", Kind::kSlowest,
         computed("local s = string.rep('xy', 2^19) while true do local u = s:reverse() end")},
        {"string.char with 200 arguments", Kind::kSlowest,
         computed("local char = string.char local function loop(...) while true do char(...) end end "
                  "return loop(" + repeated("65", 200, ", ") + ")")},
        {"string.char with 7,900 arguments", Kind::kSlowest,
         computed(kBuildVarargs + "local char = string.char local function loop(...) while true do char(...) end "
                                  "end return loop(build(79))")},
        {"s:byte(1, -1) of 7,990 bytes", Kind::kSlowest,
         computed("local s = string.rep('x', 7990) while true do s:byte(1, -1) end")},
        {"math.max of 7,900 arguments", Kind::kSlowest,
         computed(kBuildVarargs + "local max = math.max local function loop(...) while true do max(...) end end "
                                  "return loop(build(79))")},

        // Slowest: the table library and unpack.
        {"table.concat of 2^17 empty strings", Kind::kSlowest,
         computed("local t = {} for i = 1, 2^17 do t[i] = '' end local concat = table.concat "
                  "while true do concat(t) end")},
        {"table.concat of 100,000 short strings", Kind::kSlowest,
         computed("local t = {} for i = 1, 100000 do t[i] = 'ab' end local concat = table.concat "
                  "while true do local s = concat(t, ',') end")},
        {"table.sort of 10,000 numbers with a comparator", Kind::kSlowest,
         computed("local t = {} for i = 1, 10000 do t[i] = (i * 7919) % 10007 end local sort = table.sort "
                  "local function less(a, b) return a < b end local function more(a, b) return a > b end "
                  "while true do sort(t, less) sort(t, more) end")},
        {"unpack of 7,999 values in a loop", Kind::kSlowest,
         computed("local t = {} for i = 1, 7999 do t[i] = i end while true do local a = unpack(t) end")},

        // Slowest: pattern matching.
        {"trim of 100,000 spaces: .- against %s*$ at every length", Kind::kSlowest,
         computed("local s = 'a' .. (' '):rep(100000) .. 'b' while true do s:gsub('^%s*(.-)%s*$', '%1') end")},
        {"backtracking of a*a*a*a*a*a*a*a*b over 40 a's", Kind::kSlowest,
         computed("local s, p = ('a'):rep(40), ('a*'):rep(8) .. 'b' while true do s:find(p) end")},
        {"backtracking of (a?)(a?)...(a?)b, 30 captures", Kind::kSlowest,
         computed("local s, p = ('a'):rep(40), ('(a?)'):rep(30) .. 'b' while true do s:find(p) end")},
        {"lazy backtracking of a-a-a-a-a-a-a-b over 40 a's", Kind::kSlowest,
         computed("local s, p = ('a'):rep(40), ('a-'):rep(7) .. 'b' while true do s:find(p) end")},
        {"%a* over 1 MiB of letters, then a missing b, at every position", Kind::kSlowest,
         computed("local s = ('x'):rep(2^20) while true do s:find('%a*b') end")},
        {"a set of 1,000 escapes its byte is last in, over 1 MiB", Kind::kSlowest,
         computed("local s, p = ('x'):rep(2^20), '[' .. ('%d'):rep(999) .. '%a]*y' while true do s:find(p) end")},
        {"a set of 100,000 bytes scanned at each of 1,000 positions", Kind::kSlowest,
         computed("local s, p = ('x'):rep(1000), '[' .. ('y'):rep(100000) .. ']' while true do s:find(p) end")},
        {"a set of 1,000 ranges its byte is last in, over 1 MiB", Kind::kSlowest,
         computed("local s, p = ('x'):rep(2^20), '[' .. ('0-9'):rep(999) .. 'a-z]*y' while true do s:find(p) end")},
        {"%b() from each of 2^20 unclosed brackets", Kind::kSlowest,
         computed("local s = ('('):rep(2^20) while true do s:find('%b()') end")},
        {"%f frontiers of a set of 1,000 escapes at each of 1 MiB", Kind::kSlowest,
         computed("local s, p = ('x'):rep(2^20), '%f[' .. ('%d'):rep(1000) .. ']' while true do s:find(p) end")},
        {"back-references of 512 KiB failing at their last byte", Kind::kSlowest,
         computed("local n = 2^19 local s = ('a'):rep(n) .. 'b' .. ('a'):rep(n - 1) .. 'c' "
                  "while true do s:find('(a*)b%1') end")},
        {"plain find of 1 KiB failing at its last byte at each of 1 MiB", Kind::kSlowest,
         computed("local s, p = ('a'):rep(2^20), ('a'):rep(1023) .. 'b' while true do s:find(p, 1, true) end")},
        {"find of a pattern of 1 MiB read for special characters", Kind::kSlowest,
         computed("local s, p = 'abc', ('x'):rep(2^20) while true do s:find(p) end")},
        {"gmatch of empty matches over 1 MiB", Kind::kSlowest,
         computed("local s = ('x'):rep(2^20) while true do for w in s:gmatch('') do end end")},
        {"gmatch of 32 empty captures at each of 64 KiB", Kind::kSlowest,
         computed("local s, p = ('x'):rep(2^16), ('(y?)'):rep(32) while true do for w in s:gmatch(p) do end end")},
        {"gsub of each byte of 512 KiB by %0%0", Kind::kSlowest,
         computed("local s = ('x'):rep(2^19) while true do s:gsub('.', '%0%0') end")},
        {"gsub of 64 KiB of empty matches by 1,000 empty captures", Kind::kSlowest,
         computed("local s, r = ('x'):rep(2^16), ('%1'):rep(1000) while true do s:gsub('(y?)', r) end")},
        {"gsub of 64 KiB of empty matches by 500 position captures", Kind::kSlowest,
         computed("local s, r = ('x'):rep(2^16), ('%1'):rep(500) while true do s:gsub('()', r) end")},
        {"gsub of each byte of 64 KiB by a function of 32 captures", Kind::kSlowest,
         computed("local s, p = ('x'):rep(2^16), ('()'):rep(31) .. '(.)' local function f() end "
                  "while true do s:gsub(p, f) end")},
        {"gsub of each byte of 64 KiB by a table", Kind::kSlowest,
         computed("local s, t = ('x'):rep(2^16), {x = 'y'} while true do s:gsub('.', t) end")},

        // Slowest: libm.
        {"math.fmod(1e308, 3e-308): the widest exponent gap of a normal divisor", Kind::kSlowest,
         computed("local fmod = math.fmod while true do fmod(1e308, 3e-308) end")},
        {"math.fmod(1e308, 7e-323): the widest exponent gap of a subnormal divisor", Kind::kSlowest,
         computed("local fmod = math.fmod while true do fmod(1e308, 7e-323) end")},
        {"math.tan(1e300): the long reduction of a huge argument", Kind::kSlowest,
         computed("local tan = math.tan while true do tan(1e300) end")},
        {"math.randomseed: srand runs C's generator 341 times", Kind::kSlowest,
         computed("local seed = math.randomseed while true do seed(7) end")},
        // Slowest: errors raised and caught.
        {"a type error in a tiny function caught by pcall", Kind::kSlowest,
         computed("local function f() local x = nil + 1 end while true do pcall(f) pcall(f) pcall(f) pcall(f) end")},
        {"an argument error caught past 25,000 stores its function skips", Kind::kSlowest,
         computed("local function f(x) local a, t = 0, {} if x then else " + repeated("t.k = a ", 25000) +
                  "end string.rep() end while true do pcall(f, true) end")},
        {"a type error caught past 25,000 local variables its function skips", Kind::kSlowest,
         computed("local function f(x) if x then else " +
                  repeated("do local v1, v2, v3, v4, v5, v6, v7, v8, v9, v10 end ", 2500) +
                  "end local t = {} local y = t.u.v end while true do pcall(f, true) end")},
        {"a type error caught under 95 nested sorts", Kind::kSlowest,
         computed("local sort local function g(n) if n == 0 then local x = nil + 1 end "
                  "sort({2, 1}, function() g(n - 1) end) end sort = table.sort while true do pcall(g, 95) end")},
    };
}

const std::vector<Row>& rows() {
    static const std::vector<Row> all = makeRows();
    return all;
}

// Every run of each row, by row.
std::map<int, std::vector<Run>> runs;

double threadMicros() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

std::string ending(lua_State* L, int status) {
    if (status == 0)
        return "kept";
    const char* message = lua_tostring(L, -1);
    const std::string text = message ? message : "(no message)";
    for (const char* known : {"too much work", "not enough memory"}) {
        if (text.find(known) != std::string::npos)
            return known;
    }
    return "error: " + text.substr(0, 80);
}

// Runs `chunk` as a node's text runs, allowed a call's whole bound; its processor time covers the compile and the
// run only.
Run runText(const std::string& chunk, const char* collation) {
    lua_State* L = paramsLuaWrapper()();
    lu::sandbox::pushEnvironment(L, paramsLuaWrapper().auxFunctions());
    const int env = lua_gettop(L);
    lu::sandbox::SharedWork shared{lu::sandbox::kCallWork};
    std::string previous;
    if (collation) {
        previous = std::setlocale(LC_COLLATE, nullptr);
        if (!std::setlocale(LC_COLLATE, collation)) {
            lua_settop(L, 0);
            return {0, 0, std::string("error: no locale ") + collation};
        }
    }
    const double start = threadMicros();
    const int status = lu::sandbox::loadAndRunIn(L, chunk, env, nullptr, &shared);
    const double micros = threadMicros() - start;
    if (collation)
        std::setlocale(LC_COLLATE, previous.c_str());
    Run run{micros, shared.lastWork, ending(L, status)};
    lua_settop(L, 0);
    // What the text left is collected here, not in the next run's time.
    lua_gc(L, LUA_GCCOLLECT, 0);
    return run;
}

void BM_Rate(benchmark::State& state) {
    const int index = int(state.range(0));
    const Row& row = rows()[std::size_t(index)];
    state.SetLabel(row.name);
    static std::map<int, std::string> made;
    if (row.make && !made.count(index))
        made[index] = row.make();
    const std::string chunk = "p={" + (row.make ? made[index] : row.text) + "}";
    // Each row starts in a new state, so what an earlier row left in the string table or the heap weighs on none.
    paramsLuaWrapper().close();
    Run last;
    for (auto _ : state) {
        last = runText(chunk, row.collation);
        runs[index].push_back(last);
    }
    state.counters["units"] = last.units;
    state.counters["us_per_unit"] = last.units > 0 ? last.micros / last.units : 0;
}
BENCHMARK(BM_Rate)->DenseRange(0, int(rows().size()) - 1)->Unit(benchmark::kMillisecond);

constexpr double kOrdinaryGoal = 0.01;
constexpr double kSlowestGoal = 0.1;

// Prints every row that ran, its goal and whether it meets it, then how many of each kind do.
void printRows() {
    std::printf("\n%-78s %-8s %12s %12s %9s  %-17s %-14s %s\n", "row", "kind", "processor µs", "units", "µs/unit",
                "ended", "goal", "verdict");
    int ordinary = 0, ordinaryMet = 0, slowest = 0, slowestMet = 0;
    std::vector<std::string> missed;
    for (const auto& [index, all] : runs) {
        const Row& row = rows()[std::size_t(index)];
        std::vector<double> micros, units, perUnit;
        for (const Run& r : all) {
            micros.push_back(r.micros);
            units.push_back(r.units);
            perUnit.push_back(r.units > 0 ? r.micros / r.units : 0);
        }
        const std::string& last = all.back().ending;
        bool same = true, kept = true;
        for (const Run& r : all) {
            same = same && r.ending == last;
            kept = kept && r.ending == "kept";
        }
        const std::string ended = same ? last : "varies, last " + last;
        const double rate = median(perUnit);
        const bool ordinaryRow = row.kind == Kind::kOrdinary;
        const bool met = ordinaryRow ? rate >= kOrdinaryGoal && kept : rate <= kSlowestGoal;
        (ordinaryRow ? ordinary : slowest) += 1;
        (ordinaryRow ? ordinaryMet : slowestMet) += met;
        if (!met)
            missed.push_back(row.name);
        std::printf("%-78s %-8s %12.0f %12.0f %9.4f  %-17s %-14s %s\n", row.name.c_str(),
                    ordinaryRow ? "ordinary" : "slowest", median(micros), median(units), rate, ended.c_str(),
                    ordinaryRow ? ">= 0.01, kept" : "<= 0.1", met ? "meets" : "MISSES");
    }
    std::printf("\nordinary rows meeting their goal (at least %.2f µs per unit, kept): %d of %d; slowest rows meeting "
                "theirs (at most %.1f µs per unit): %d of %d\n",
                kOrdinaryGoal, ordinaryMet, ordinary, kSlowestGoal, slowestMet, slowest);
    for (const std::string& name : missed)
        std::printf("  misses: %s\n", name.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // The auxiliary script lies where the host's configuration folder points, for the whole program.
    win32stub::testing::TempDrive folder('U');
    folder.write("cfg/aux_func.lua", kAuxScript);
    hoststub::set_dir(APP_PLUGCFG_DIR, u"U:\\cfg");
    paramsLuaWrapper().close();
    const bool ran = kx::bench::runWithInterleavedRepetitions(argc, argv);
    paramsLuaWrapper().close();
    if (!ran)
        return 1;
    printRows();
    return 0;
}
