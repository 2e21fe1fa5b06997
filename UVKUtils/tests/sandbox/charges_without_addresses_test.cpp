// What a user text is charged follows only what it did: never where the interpreter's blocks lie in memory, nor what
// a new block held before the interpreter wrote it. The same texts run in states whose blocks lie elsewhere, or
// whose new blocks start with other bytes, are charged the same work to the unit, and so are refused, kept and
// drawn on shared work alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "interpreter_view.h"
#include "params_lua_wrapper.h"
#include "user_text_budget.h"
#include "user_text_sandbox.h"
#include "../support/user_text_fixture.h"

namespace {

// How one text of an export ended: its status, message, whether the work stopped it, what it was charged and what
// the export's shared work had left after it.
struct Outcome {
    std::string text;
    int status;
    std::string error;
    bool stopped;
    double work;
    double left;

    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << o.text.substr(0, 60) << "...: status " << o.status << " '" << o.error << "' stopped " << o.stopped << " work " << o.work
               << " left " << o.left;
}

// The texts one after another in the parser's state, as an export's texts draw on one shared work.
std::vector<Outcome> runExport(const std::vector<std::string>& texts) {
    lua_State* L = paramsLuaWrapper()();
    lu::sandbox::SharedWork shared{ParamsLuaWrapper::kExportWork, ParamsLuaWrapper::kWorkPerText};
    std::vector<Outcome> outcomes;
    for (const std::string& text : texts) {
        lu::sandbox::pushEnvironment(L, paramsLuaWrapper().auxFunctions());
        const int status = lu::sandbox::loadAndRunIn(L, "p={" + text + "}", -1, nullptr, &shared);
        outcomes.push_back({text, status, status ? lua_tostring(L, -1) : "", shared.lastStopped, shared.lastWork,
                            shared.left});
        lua_settop(L, 0);
    }
    return outcomes;
}

constexpr const char* kEndless = "e = (function() while true do end end)()";

// Strings made and taken apart, texts near their bound once endless texts spent the shared work.
std::string stringWork(int id) {
    return "v = (function() local c = 0 for i = 1, 100 do local s = string.rep('ab', 5) .. i c = c + "
           "#string.upper(s) + #string.sub(s, 2, 4) + string.byte(s, 1) + #string.reverse(s) end return c end)(), "
           "id = " + std::to_string(id);
}

std::string dictionary(int id) {
    return "v = (function() local d = {} for i = 1, 500 do d['key' .. i] = i end local s = 0 for j = 1, 2000 do "
           "s = s + (d['key' .. (j % 500 + 1)] or 0) end return s end)(), id = " + std::to_string(id);
}

// Tables and functions as keys, placed by their addresses, beside strings, numbers and booleans in the same tables:
// lookups, stores of new keys, rehashes and length searches among them.
const char* const kKeyedByAddress[] = {
    "v = (function() local s, o = {}, {} for i = 1, 300 do local k = {} o[i] = k s[k] = i end "
    "for i = 1, 300 do s['n' .. i] = i end local c = 0 for r = 1, 20 do for i = 1, 300 do "
    "c = c + s[o[i]] + s['n' .. i] + (s[{}] or 0) end end return c end)()",
    "v = (function() local s, fs = {}, {} for i = 1, 200 do local f = function() return i end fs[i] = f s[f] = i "
    "s[i * 0.5] = true end local c = 0 for r = 1, 30 do for i = 1, 200 do c = c + s[fs[i]] + (s[i] and 1 or 0) "
    "end end return c end)()",
    "v = (function() local t = {} for i = 1, 2000 do t[{}] = i t[i] = i t[i % 2 == 0] = i end return #t end)()",
    "v = (function() local t, k = {}, {} for i = 1, 40 do k[i] = {} end for r = 1, 200 do local u = {} "
    "for i = 1, 40 do u[k[i]] = i u['s' .. i] = i end t[r] = u end return #t end)()",
    // Tables of many sizes as keys, each holding a table: the collector visits them in the order of their nodes,
    // while strings made after them become garbage.
    "v = (function() local s = {} for i = 1, 400 do local k = {} for j = 1, i % 13 do k[j] = j end s[k] = {i} end "
    "local c = 0 for r = 1, 30 do for i = 1, 300 do local x = 'str' .. i .. 'x' .. r c = c + #x end end "
    "return c end)()",
    // One that runs out of its own work among such keys, drawing on the shared work.
    "v = (function() local s, o = {}, {} for i = 1, 500 do local k = {} o[i] = k s[k] = i s[i + 0.5] = i end "
    "local c = 0 for r = 1, 400 do for i = 1, 500 do c = c + s[o[i]] + s[i + 0.5] end end return c end)()",
};

// Two exports: texts near their own bound once endless texts used up the shared work, and texts among keys placed
// by address with the shared work to draw on.
std::vector<Outcome> runExports() {
    std::vector<std::string> afterEndless(4, kEndless);
    for (int i = 0; i < 10; ++i) {
        afterEndless.push_back(stringWork(i));
        afterEndless.push_back(dictionary(i));
    }
    std::vector<Outcome> outcomes = runExport(afterEndless);
    const std::vector<Outcome> keyed = runExport({std::begin(kKeyedByAddress), std::end(kKeyedByAddress)});
    outcomes.insert(outcomes.end(), keyed.begin(), keyed.end());
    return outcomes;
}

// The typical functions, beside a table the script keeps whose keys are tables of many sizes, each holding tables:
// the collector visits its entries in the order of their nodes, which hangs on where the keys lie.
const std::string kScriptKeepingKeyedTables = std::string(kTypicalAuxScript) + R"lua(
local kept = {}
for i = 1, 300 do
    local key = {}
    for j = 1, i % 11 do key[j] = {j} end
    kept[key] = {i}
end
function keptTables() return kept end
)lua";

class ChargesWithoutAddressesTest : public UserTextTest {
protected:
    void SetUp() override { useAuxScript(kScriptKeepingKeyedTables.c_str()); }
};

// Blocks of memory held by the process beside the state, so that the state's own blocks lie elsewhere: some kept,
// some freed again to leave holes of many sizes.
class OtherBlocks {
public:
    explicit OtherBlocks(unsigned seed) {
        std::vector<void*> freed;
        for (unsigned i = 0; i < 3000; ++i) {
            const std::size_t size = 16 + (i * 7919u + seed * 104729u) % 700;
            (i % 3 == seed % 3 ? freed : kept_).push_back(std::malloc(size));
        }
        for (void* block : freed)
            std::free(block);
    }
    ~OtherBlocks() {
        for (void* block : kept_)
            std::free(block);
    }

private:
    std::vector<void*> kept_;
};

TEST_F(ChargesWithoutAddressesTest, TextsAreChargedAlikeWhereverTheStatesBlocksLie) {
    paramsLuaWrapper().close();
    const std::vector<Outcome> first = runExports();
    for (unsigned seed : {1u, 2u, 3u}) {
        paramsLuaWrapper().close();
        OtherBlocks elsewhere(seed);
        const std::vector<Outcome> again = runExports();
        ASSERT_EQ(again.size(), first.size());
        for (std::size_t i = 0; i < first.size(); ++i)
            EXPECT_EQ(again[i], first[i]) << "blocks laid out by seed " << seed;
        paramsLuaWrapper().close();
    }
    // The exports cover what they mean to: texts stopped and kept near their bound, texts among keys placed by
    // address kept, one of them drawing on the shared work.
    auto kept = [](const Outcome& o) { return o.status == 0; };
    const auto keyed = static_cast<std::ptrdiff_t>(std::size(kKeyedByAddress));
    EXPECT_TRUE(first[0].stopped);
    EXPECT_GT(std::count_if(first.begin() + 4, first.end() - keyed, kept), 0);
    EXPECT_GT(std::count_if(first.begin() + 4, first.end() - keyed, std::not_fn(kept)), 0);
    EXPECT_TRUE(std::all_of(first.end() - keyed, first.end(), kept));
    EXPECT_GT(first.back().work, lu::sandbox::textWork(std::string(kKeyedByAddress[keyed - 1]).size() + 3));
}

// An allocator under the state's own that fills each new block, and each part a block grows by, with bytes of its
// own: here each block opens as a string of the block's length would, in the chain of `hash`, the most misleading
// leftover a freed string can leave.
struct FillingAllocator {
    lua_Alloc inner;
    void* innerData;
    std::uint32_t hash;
    unsigned char fill;

    static void* allocate(void* data, void* block, size_t oldSize, size_t newSize) {
        auto* self = static_cast<FillingAllocator*>(data);
        void* result = self->inner(self->innerData, block, oldSize, newSize);
        if (!result || newSize == 0)
            return result;
        const std::size_t from = block ? oldSize : 0;
        if (newSize > from)
            std::memset(static_cast<char*>(result) + from, self->fill, newSize - from);
        if (!block && newSize > lu::interp::kStringHeader) {
            lu::interp::layout::String lookalike{};
            lookalike.tt = LUA_TSTRING;
            lookalike.hash = self->hash;
            lookalike.length = newSize - lu::interp::kStringHeader - 1;
            std::memcpy(result, &lookalike, sizeof lookalike);
        }
        return result;
    }
};

TEST_F(ChargesWithoutAddressesTest, TextsAreChargedAlikeWhateverNewBlocksHeldBefore) {
    std::vector<std::vector<Outcome>> runs;
    for (const auto& [hash, fill] : {std::pair<std::uint32_t, unsigned char>{0, 0}, {0x9e3779b9u, 0xa5},
                                     {lu::interp::stringHash("key1", 4), 0x04}}) {
        paramsLuaWrapper().close();
        lua_State* L = paramsLuaWrapper()();
        FillingAllocator filling{nullptr, nullptr, hash, fill};
        filling.inner = lua_getallocf(L, &filling.innerData);
        lua_setallocf(L, FillingAllocator::allocate, &filling);
        runs.push_back(runExports());
        lua_setallocf(L, filling.inner, filling.innerData);
        paramsLuaWrapper().close();
    }
    for (std::size_t run = 1; run < runs.size(); ++run) {
        ASSERT_EQ(runs[run].size(), runs[0].size());
        for (std::size_t i = 0; i < runs[0].size(); ++i)
            EXPECT_EQ(runs[run][i], runs[0][i]) << "blocks filled as in run " << run;
    }
}

// The collector visits a table's keys and values in the order of their nodes, and how far each of its steps gets
// (so which garbage strings the string table still holds at any step of a text) hangs on that order. Where a key
// placed by its address lies changes from run to run; so no table the state holds before a text runs, from the
// registry on, is keyed by anything but strings, numbers and booleans.
TEST_F(ChargesWithoutAddressesTest, TheStatesOwnTablesAreKeyedByContentOnly) {
    useAuxScript(kCountingAuxScript.c_str());
    lua_State* L = paramsLuaWrapper()();
    lu::sandbox::pushEnvironment(L, paramsLuaWrapper().auxFunctions());
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    // Every table reachable from the environment and the registry, through keys, values and metatables.
    std::vector<const void*> seen;
    std::vector<std::string> keyedByAddress;
    const std::function<void(const std::string&)> visit = [&](const std::string& path) {
        if (!lua_istable(L, -1) || std::find(seen.begin(), seen.end(), lua_topointer(L, -1)) != seen.end()) {
            lua_pop(L, 1);
            return;
        }
        seen.push_back(lua_topointer(L, -1));
        if (lua_getmetatable(L, -1))
            visit(path + ".<metatable>");
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
            const int type = lua_type(L, -2);
            const std::string name = type == LUA_TSTRING ? lua_tostring(L, -2) : lua_typename(L, type);
            if (type != LUA_TSTRING && type != LUA_TNUMBER && type != LUA_TBOOLEAN)
                keyedByAddress.push_back(path + "[" + name + "]");
            visit(path + "." + name);
            lua_pushvalue(L, -1);
            visit(path + ".<key " + name + ">");
        }
        lua_pop(L, 1);
    };
    visit("registry");
    visit("environment");
    EXPECT_GT(seen.size(), 10u);
    EXPECT_EQ(keyedByAddress, std::vector<std::string>{});
}

}  // namespace
