// What equalProperties compares of a property list, as hashes that the lists it may find equal share, so that a
// search meets only those. Names, classes, whole numbers, texts, arguments and key counts are hashed as they are.
// Floats are compared within a tolerance, so each falls in a cell (1/1024 wide, far more than the tolerance),
// and one within the tolerance of its cell's edge may match a float of the next cell too. Lists of distinct entries
// (no two of one name and class) with no NaN or infinity are keyed so: when equalProperties(a, b) holds for two such
// lists, a's exactHash equals b's and a's cellHash is one of b's nearCellHashes. Hash values decide no order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kx/containers.h"
#include "property_list.h"

namespace model {

class PropertyListKey {
public:
    explicit PropertyListKey(const PropertyList& list);

    // Two entries share name and class: every entry of such a list may match one entry of another list, so it may
    // equal lists of other names and has no key.
    bool repeatsAnEntry() const { return repeats_; }
    // A NaN or an infinity equals no value at all, so a list holding one equals no list that must match it.
    bool holdsNonFinite() const { return nonFinite_; }
    // Meaningful only for lists of distinct entries without NaN or infinity.
    std::uint64_t exactHash() const { return exact_; }
    std::uint64_t cellHash() const { return cells_; }
    // The cell hash of every choice of cells the floats may share with an equal list's, the list's own first; empty
    // when there would be more than `limit`.
    kx::vector<std::uint64_t> nearCellHashes(std::size_t limit) const;
    // Whether a list of the same exact parts may have more than `limit` near cell hashes: it has as many floats.
    bool cellChoicesMayExceed(std::size_t limit) const { return exceeds(floats_, limit); }

private:
    bool repeats_ = false;
    bool nonFinite_ = false;
    std::uint64_t exact_ = 0;
    // A sum of one term per float, so the hash of a neighbouring cell is the sum with that float's term changed.
    std::uint64_t cells_ = 0;
    // What moving each float near its cell's edge into the cell beyond adds to cells_.
    kx::vector<std::uint64_t> edgeShifts_;
    std::size_t floats_ = 0;

    // Whether `edges` floats near an edge give more than `limit` choices.
    static bool exceeds(std::size_t edges, std::size_t limit) {
        return edges >= 63 || (std::uint64_t(1) << edges) > limit;
    }
};

}  // namespace model
