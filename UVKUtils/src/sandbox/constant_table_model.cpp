#include "constant_table_model.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "interpreter_view.h"

namespace lu::sandbox {
namespace {

// Lua's tables keep integer keys up to 2^26 in their array part.
constexpr double kLargestArrayIndex = 67108864;

int bitsFor(std::uint64_t keys) { return keys <= 1 ? 0 : std::bit_width(keys - 1); }

std::uint32_t nodeAt(int bits, std::uint32_t hash, bool number) {
    const std::uint32_t size = std::uint32_t{1} << bits;
    return number ? hash % ((size - 1) | 1) : hash & (size - 1);
}

}  // namespace

int ConstantTableModel::fewestBits() const { return bitsFor(outsideArray_); }
int ConstantTableModel::mostBits() const { return bitsFor(keys_.size() + 1) + 1; }

double ConstantTableModel::meetString(const std::string& bytes) {
    const bool isNew = strings_.insert(bytes).second;
    return meet({interp::stringHash(bytes.data(), bytes.size()), false}, isNew, false);
}

double ConstantTableModel::meetNumber(double value) {
    // The table's hash of a number: the two halves of the double added; both zeros lie at the first node.
    const double normal = value == 0 ? 0.0 : value;
    std::uint32_t halves[2];
    std::memcpy(halves, &normal, sizeof halves);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &normal, sizeof bits);
    const bool isNew = numbers_.insert(bits).second;
    const bool arrayIndex = value >= 1 && value <= kLargestArrayIndex && value == static_cast<double>(static_cast<long long>(value));
    return meet({halves[0] + halves[1], true}, isNew, arrayIndex);
}

double ConstantTableModel::meet(Key key, bool isNew, bool arrayIndex) {
    double steps = 0;
    if (isNew) {
        keys_.push_back(key);
        outsideArray_ += !arrayIndex;
        // Sizes the table can no longer have are forgotten; each size it may now grow to is counted from all its
        // keys and charged the rehash into it, where every key walks its chain.
        const int fewest = fewestBits();
        while (!counts_.empty() && firstCounted_ < fewest) {
            counts_.erase(counts_.begin());
            ++firstCounted_;
        }
        if (counts_.empty())
            firstCounted_ = fewest;
        const int counted = firstCounted_ + static_cast<int>(counts_.size());
        for (int bits = firstCounted_; bits < counted; ++bits)
            countAt(bits, key);
        for (int bits = counted; bits <= mostBits(); ++bits) {
            counts_.emplace_back(std::size_t{1} << bits, 0);
            for (const Key& known : keys_)
                countAt(bits, known);
            steps += allChainsAt(bits);
        }
    }
    double longest = 0;
    for (int bits = firstCounted_; bits <= mostBits(); ++bits)
        longest = std::max(longest, chainAt(bits, key));
    return steps + longest;
}

void ConstantTableModel::countAt(int bits, Key key) {
    ++counts_[std::size_t(bits - firstCounted_)][nodeAt(bits, key.hash, key.number)];
}

double ConstantTableModel::chainAt(int bits, Key key) const {
    const double keys = counts_[std::size_t(bits - firstCounted_)][nodeAt(bits, key.hash, key.number)];
    return std::min(keys + static_cast<double>(unknown_), static_cast<double>(std::uint64_t{1} << bits));
}

double ConstantTableModel::allChainsAt(int bits) const {
    const double cap = static_cast<double>(std::uint64_t{1} << bits);
    double steps = 0;
    for (std::uint32_t keys : counts_[std::size_t(bits - firstCounted_)]) {
        const double chain = std::min(static_cast<double>(keys), cap);
        steps += chain * (chain + 1) / 2;
    }
    return steps;
}

}  // namespace lu::sandbox
