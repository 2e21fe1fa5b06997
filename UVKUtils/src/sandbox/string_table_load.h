// How heavily loaded a state's string table is: every string the state makes or looks up walks one chain of the
// table and compares its bytes with each string there of its length. Lua 5.1's hash reads at most 32 bytes of a
// string, so a text can fill one chain with long strings that differ elsewhere, and every later string of that
// chain then costs their bytes, whether or not anything is allocated. The load is kept per state, as the heaviest
// chain seen by each measure since the last look at the whole table: each new string's chain is looked at once it
// is made, and the whole table again when it shrinks, when strings appeared unseen, or before a call when a heavy
// chain may be gone (after collecting the garbage a text left). One thread at a time per state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interpreter_view.h"
#include "kxvfs/lua/kx_lua.h"

namespace lu::sandbox {

class StringTableLoad {
public:
    // The load of `L`, kept in its registry and made on first use. Not inside an allocation.
    static StringTableLoad& of(lua_State* L);

    // Before a bounded call: brings the load up to date with the whole table where it may be out of date or
    // needlessly heavy.
    void settle(lua_State* L);
    // From the state's allocator: a block just allocated, before the interpreter has it (its header is cleared, so
    // that what the load reads of a block of another kind is what the interpreter wrote there or nothing), or one
    // freed or moved.
    void noteNewBlock(void* block, std::size_t size);
    void forgetBlock(const void* block);
    // Between two steps of the state: takes in the chains of the strings made since the last update. Answers the
    // buckets and strings it looked at when more strings were made than it keeps track of and it looked at the
    // whole table, 0 otherwise: work a step caused.
    double update(lua_State* L);

    // The work of making or looking up `count` strings of `length` bytes each, when the step may itself add as many
    // strings to a chain.
    double internWork(std::size_t length, std::size_t count = 1) const;
    // The same for `count` strings of `bytes` bytes in all, each made in a step of its own.
    double internWorkOfEach(std::size_t count, std::size_t bytes) const;
    // The work of a string built by the library's buffer: `bytes` copied, its pieces of a fixed size made and
    // joined into ever longer strings, each compared with the strings of its chain. Pieces of one build that share
    // a chain are compared with each other too: once they are made, piecesWork charges what they added to it.
    double bufferWork(std::size_t bytes) const;
    double piecesWork(std::size_t bytes, std::uint32_t mostOfOneLengthBefore) const;

    const interp::ChainLoad& heaviest() const { return heaviest_; }

    // After strings were freed unseen (a collection outside a bounded call).
    void lookAtWholeTable(lua_State* L);

private:
    static constexpr std::size_t kPendingBlocks = 256;
    struct Block {
        const void* at;
        std::size_t size;
    };

    interp::ChainLoad heaviest_;
    // A heavier load than this, left from an earlier call, is worth a collection and a new look.
    interp::ChainLoad settledAbove_;
    std::uint32_t buckets_ = 0;
    std::uint32_t stringsSeen_ = 0;
    bool looked_ = false;
    bool overflow_ = false;
    std::size_t pending_ = 0;
    Block blocks_[kPendingBlocks];
};

}  // namespace lu::sandbox
