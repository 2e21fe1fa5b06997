// How long the chains of the compiler's table of constants may be. Compiling a function keeps every name, string
// and number it meets as a key of one Lua table, and each meeting looks the key up by walking the chain of its
// main position; keys that share a position at the table's size make one chain, walked whole by each of them, and
// walked again when the table grows. The table's size is not known from outside, only the sizes it may have:
// every key that cannot be an array index lies in its hash part, and the part is never more than twice as large
// as all keys need. The model counts each key at every such size (a chain is never longer than its table), so a
// list of ordinary fields costs about the same a key, and keys crafted to collide cost what their chain does.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "kx/containers.h"

namespace lu::sandbox {

class ConstantTableModel {
public:
    // The walks of meeting a string or a number key: the steps of its lookup, plus those of the rehashes its
    // arrival may cause when it is new.
    double meetString(const std::string& bytes);
    double meetNumber(double value);
    // A key the compiler may make that the text does not show (a constant folded from others): it may lie in any
    // chain from now on.
    void meetUnknown() { ++unknown_; }

private:
    struct Key {
        std::uint32_t hash;
        bool number;
    };
    double meet(Key key, bool isNew, bool arrayIndex);
    // Sizes 2^bits the hash part may have now.
    int fewestBits() const;
    int mostBits() const;
    void countAt(int bits, Key key);
    double chainAt(int bits, Key key) const;
    double allChainsAt(int bits) const;

    std::unordered_set<std::string> strings_;
    std::unordered_set<std::uint64_t> numbers_;
    kx::vector<Key> keys_;
    std::uint64_t outsideArray_ = 0;
    std::uint64_t unknown_ = 0;
    // Keys per main position at 2^bits nodes, for bits from firstCounted_ on.
    int firstCounted_ = 0;
    kx::vector<kx::vector<std::uint32_t>> counts_;
};

}  // namespace lu::sandbox
