#include "string_table_load.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "interpreter_view.h"

namespace {

using lu::sandbox::StringTableLoad;

using State = std::unique_ptr<lua_State, decltype(&lua_close)>;

State newState() { return State(luaL_newstate(), &lua_close); }

// Strings of 8 KiB that differ only in bytes the hash does not read (it reads every 257th byte from the end), or
// only in bytes it reads.
std::string unhashedVariant(int i) {
    std::string s(8192, 'x');
    s[8184] = char('a' + i % 26);
    s[8185] = char('a' + i / 26 % 26);
    s[8186] = char('a' + i / 676);
    return s;
}
std::string hashedVariant(int i) {
    std::string s(8192, 'x');
    s[8191] = char('a' + i % 26);
    s[8191 - 257] = char('a' + i / 26 % 26);
    s[8191 - 514] = char('a' + i / 676);
    return s;
}

TEST(InterpreterViewTest, TheLinkedLibraryIsLaidOutAsTheViewReadsIt) { EXPECT_TRUE(lu::interp::layoutIsKnown()); }

TEST(InterpreterViewTest, TheHashReadsAtMost32BytesOfAString) {
    EXPECT_EQ(lu::interp::stringHash(unhashedVariant(1).data(), 8192), lu::interp::stringHash(unhashedVariant(2).data(), 8192));
    EXPECT_NE(lu::interp::stringHash(hashedVariant(1).data(), 8192), lu::interp::stringHash(hashedVariant(2).data(), 8192));
    const std::string shortOne = "abc", other = "abd";
    EXPECT_NE(lu::interp::stringHash(shortOne.data(), 3), lu::interp::stringHash(other.data(), 3));
}

// Strings made while the state's allocator reports new blocks to the load: each new string's chain is looked at.
class TrackedState {
public:
    TrackedState() : state_(lua_newstate(allocate, this), &lua_close) {
        load_ = &StringTableLoad::of(state_.get());
        load_->settle(state_.get());
    }
    // The load lives in the state: the allocator stops reporting before the state goes.
    ~TrackedState() {
        load_ = nullptr;
        state_.reset();
    }
    lua_State* get() { return state_.get(); }
    StringTableLoad& load() {
        load_->update(state_.get());
        return *load_;
    }
    // While off, blocks are made without the load hearing of them, as outside a bounded call.
    void report(bool on) { reporting_ = on; }

private:
    static void* allocate(void* self, void* block, size_t, size_t newSize) {
        auto* tracked = static_cast<TrackedState*>(self);
        if (block && tracked->load_ && tracked->reporting_)
            tracked->load_->forgetBlock(block);
        if (newSize == 0) {
            std::free(block);
            return nullptr;
        }
        void* result = std::realloc(block, newSize);
        if (result && !block && tracked->load_ && tracked->reporting_)
            tracked->load_->noteNewBlock(result, newSize);
        return result;
    }

    StringTableLoad* load_ = nullptr;
    bool reporting_ = true;
    State state_;
};

TEST(StringTableLoadTest, StringsThatShareAChainAndALengthLoadIt) {
    for (bool unhashed : {true, false}) {
        TrackedState state;
        lua_State* L = state.get();
        const double calm = state.load().internWork(8192);
        lua_newtable(L);
        for (int i = 0; i < 300; ++i) {
            const std::string s = unhashed ? unhashedVariant(i) : hashedVariant(i);
            lua_pushlstring(L, s.data(), s.size());
            lua_rawseti(L, -2, i + 1);
            state.load().update(L);
        }
        const lu::interp::ChainLoad heaviest = state.load().heaviest();
        if (unhashed) {
            EXPECT_GE(heaviest.strings, 300u);
            EXPECT_GE(heaviest.mostOfOneLength, 300u);
            EXPECT_GT(state.load().internWork(8192), 50 * calm);
            EXPECT_GT(state.load().bufferWork(16384), 50 * calm);
        } else {
            EXPECT_LT(heaviest.mostOfOneLength, 10u);
            EXPECT_LT(state.load().internWork(8192), 5 * calm);
        }
    }
}

// Once the strings are garbage, the next call collects them and finds the table calm again; strings the state
// still holds keep their weight.
TEST(StringTableLoadTest, ACallAfterHeavyStringsBecameGarbageFindsTheTableCalm) {
    for (bool kept : {false, true}) {
        TrackedState state;
        lua_State* L = state.get();
        lua_newtable(L);
        for (int i = 0; i < 300; ++i) {
            const std::string s = unhashedVariant(i);
            lua_pushlstring(L, s.data(), s.size());
            lua_rawseti(L, -2, i + 1);
        }
        if (!kept)
            lua_pop(L, 1);
        state.load().settle(L);
        if (kept) {
            EXPECT_GE(state.load().heaviest().mostOfOneLength, 300u);
        } else {
            EXPECT_LT(state.load().heaviest().mostOfOneLength, 10u);
        }
    }
}

// A new block of another kind may hold, where a string keeps its header, bytes that read as a string's: left there
// by a string freed before, or written by its owner (an array of values opens with a type). Such a block is never
// taken for a string: only the string table's links say which blocks are strings, so the heavy chain the bytes name
// weighs nothing until a string of it is made.
TEST(StringTableLoadTest, ABlockIsAStringOnlyWhereTheStringTableLinksIt) {
    TrackedState state;
    lua_State* L = state.get();
    state.report(false);
    lua_newtable(L);
    for (int i = 0; i < 300; ++i) {
        const std::string s = unhashedVariant(i);
        lua_pushlstring(L, s.data(), s.size());
        lua_rawseti(L, -2, i + 1);
    }
    state.report(true);
    ASSERT_LT(state.load().heaviest().mostOfOneLength, 10u);

    constexpr std::size_t kLength = 8192;
    const std::size_t size = lu::interp::kStringHeader + kLength + 1;
    void* block = std::malloc(size);
    state.load().noteNewBlock(block, size);
    lu::interp::layout::String lookalike{};
    lookalike.tt = LUA_TSTRING;
    lookalike.hash = lu::interp::stringHash(unhashedVariant(0).data(), kLength);
    lookalike.length = kLength;
    std::memcpy(block, &lookalike, sizeof lookalike);
    EXPECT_LT(state.load().heaviest().mostOfOneLength, 10u);
    state.load().forgetBlock(block);
    std::free(block);

    const std::string made = unhashedVariant(300);
    lua_pushlstring(L, made.data(), made.size());
    EXPECT_GE(state.load().heaviest().mostOfOneLength, 300u);
}

}  // namespace
