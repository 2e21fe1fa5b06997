// The longest chain of each table's hash part a bounded call looked at, counted as table walks are charged (keys
// placed by their content, and collected keys): what a walk whose own chain says nothing about is charged, as no
// chain it can walk is longer. Kept while the table's nodes live, it grows as the call adds keys; a look at a whole
// table is work the call is charged. One call at a time.
#pragma once

#include <cstddef>

#include "kx/containers.h"
#include "lua_layout.h"

namespace lu::interp {

class LongestChains {
public:
    // The longest chain of `table`, looked for over the whole table the first time its nodes are asked about.
    double of(const layout::Table& table);
    // A key joined a chain that held `chain` counted keys; nothing when the table was not looked at yet.
    void joined(const layout::Table& table, double chain);
    // Keys were added that the call did not count: the next question looks at the whole table again.
    void changed(const layout::Table& table);
    // A block the state freed or moved: what was kept of the nodes it held goes.
    void forget(const void* block);
    // The nodes looked at since the last call, once.
    double takeLookedAt();

private:
    kx::unordered_map<const void*, double> longest_;
    double lookedAt_ = 0;
};

}  // namespace lu::interp
