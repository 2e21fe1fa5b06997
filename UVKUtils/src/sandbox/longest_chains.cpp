/*
 * Caches, per table node block, the longest hash chain, found once by a whole-table look whose
 * slots are added to the count takeLookedAt returns and resets. joined raises a cached value;
 * changed and forget drop it.
 */
#include "longest_chains.h"

#include <algorithm>
#include <utility>

#include "table_view.h"

namespace lu::interp {

double LongestChains::of(const layout::Table& table) {
    const int slots = hashSlots(table);
    // An empty hash part answers 0, uncached and uncharged.
    if (slots == 0)
        return 0;
    const auto kept = longest_.find(table.node);
    if (kept != longest_.end())
        return kept->second;
    // Charged only on a cache miss.
    lookedAt_ += slots;
    const double longest = chainGroups(table).longest;
    longest_.emplace(table.node, longest);
    return longest;
}

// The key lengthens its chain by one, so the cache keeps at least chain + 1.
void LongestChains::joined(const layout::Table& table, double chain) {
    const auto kept = longest_.find(table.node);
    if (kept != longest_.end())
        kept->second = std::max(kept->second, chain + 1);
}

void LongestChains::changed(const layout::Table& table) { longest_.erase(table.node); }

void LongestChains::forget(const void* block) {
    if (!longest_.empty())
        longest_.erase(block);
}

double LongestChains::takeLookedAt() { return std::exchange(lookedAt_, 0.0); }

}  // namespace lu::interp
