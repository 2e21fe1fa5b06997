// What Lua 5.1's table functions (ltable.c) walk in one table, read from the table itself: the chain a lookup
// follows from its key's main position, the probes of the length search, and the chains a rehash re-inserts every
// key along. Each answer counts visited nodes or probed slots, and stops counting at `limit`, so that reading a
// table crafted to be slow never takes longer than the work it is then charged. Read-only; the table must be live.
#pragma once

#include "lua_layout.h"

namespace lu::interp {

// Nodes a lookup of `key` visits (luaH_get): none for a nil key or one the array part holds.
double lookupNodes(const layout::Table& table, const layout::Value& key, double limit);
// The same for storing `key`: when it is new and a key out of its own main position holds the new key's, that key's
// chain is walked too, to move it out of the way.
double insertNodes(const layout::Table& table, const layout::Value& key, double limit);
// The same for each integer key from `first` to `last` (as table.insert, remove, concat and unpack read or write
// them), and the keys absent from the table: a write of each adds it as a new key (luaH_setnum), which may take the
// last free node and rehash the table.
struct RangeWalk {
    double nodes = 0;
    double absent = 0;
};
RangeWalk rangeWalk(const layout::Table& table, double first, double last, double limit);
// Probes of the length search (luaH_getn), each a lookup, with the nodes those lookups visit.
double lengthSearchSteps(const layout::Table& table, double limit);
// Nodes re-inserting every key of the hash part walks, in the order a rehash re-inserts them: each key walks the
// part of its chain already built, so a chain of c keys costs c(c + 1) / 2.
double chainWalks(const layout::Table& table, double limit);
// Whether the table holds `key` with a value.
bool containsKey(const layout::Table& table, const layout::Value& key);
// Entries that hold a value, in both parts.
double liveEntries(const layout::Table& table);
// Slots of the hash part: none while it is the shared empty node.
int hashSlots(const layout::Table& table);

// The shared empty node of tables without a hash part, learnt from an empty table once the layout is checked.
void learnEmptyNode(const layout::Node* node);

}  // namespace lu::interp
