// What Lua 5.1's table functions (ltable.c) walk in one table, read from the table itself: the chain a lookup
// follows from its key's main position, the probes of the length search, and the chains a rehash re-inserts every
// key along. Each answer counts visited nodes or probed slots, and stops counting at `limit`, so that reading a
// table crafted to be slow never takes longer than the work it is then charged. Read-only; the table must be live.
//
// A chain holds the keys of one main position. Where a number, a string or a boolean lies follows from its content,
// the same in every run; a table, a function or a userdata is placed by its address, which differs from run to run,
// and with it the chains it joins, the free nodes keys collide into and the order a rehash re-inserts them in. So a
// walk is counted by what does not hang on an address: the keys placed by their content (and collected keys, which
// keep their nodes) of the chain of the key's own main position, all of them wherever the key lies among them; a key
// whose main position holds none of them, or a key placed by its address, is counted as the table's longest chain
// (longest_chains.h), the most any chain it may walk holds.
#pragma once

#include "longest_chains.h"
#include "lua_layout.h"

namespace lu::interp {

// Nodes a lookup of `key` is counted (luaH_get): none for a nil key or one the array part holds.
double lookupNodes(const layout::Table& table, const layout::Value& key, double limit, LongestChains& longest);
// The same for storing `key`: when it is new and its main position holds no chain of its own, a key of another chain
// may lie there and have its chain walked to move it out of the way, counted as the longest chain. A new key placed
// by its content is noted in `longest` as joining its chain.
double insertNodes(const layout::Table& table, const layout::Value& key, double limit, LongestChains& longest);
// The same for each integer key from `first` to `last` (as table.insert, remove, concat and unpack read or write
// them), and the keys absent from the table: a write of each adds it as a new key (luaH_setnum), which may take the
// last free node and rehash the table.
struct RangeWalk {
    double nodes = 0;
    double absent = 0;
};
RangeWalk rangeWalk(const layout::Table& table, double first, double last, double limit, LongestChains& longest);
// Probes of the length search (luaH_getn), each a lookup, with the nodes those lookups are counted.
double lengthSearchSteps(const layout::Table& table, double limit, LongestChains& longest);
// The chains of the hash part as a rehash re-inserts every key along them: each key walks the part of its chain
// already built, so a chain of c keys placed by their content costs c(c + 1) / 2, a key placed by its address one
// node; and the longest chain.
struct ChainGroups {
    double walks = 0;
    double longest = 0;
};
ChainGroups chainGroups(const layout::Table& table, double limit = 1e300);
// Whether the table holds `key` with a value.
bool containsKey(const layout::Table& table, const layout::Value& key);
// Entries that hold a value, in both parts.
double liveEntries(const layout::Table& table);
// Slots of the hash part: none while it is the shared empty node.
int hashSlots(const layout::Table& table);

// The shared empty node of tables without a hash part, learnt from an empty table once the layout is checked.
void learnEmptyNode(const layout::Node* node);

}  // namespace lu::interp
