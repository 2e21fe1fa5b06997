// Sorting of large arrays by a 64-bit key, in passes over 11-bit digits: each pass reads and writes the items in
// order, where a comparison sort would jump about them. Stable: items with equal keys keep their order. Passes
// over a digit that every key shares are skipped.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "kx/containers.h"

// Item: default-constructible, with a std::uint64_t member `key`. Keys below 2^keyBits need only that many bits'
// passes.
template <class Item>
void radixSortByKey(kx::vector<Item>& items, int keyBits = 64) {
    constexpr int kDigitBits = 11;
    constexpr std::size_t kDigits = std::size_t(1) << kDigitBits;
    kx::vector<Item> sorted(items.size());
    kx::vector<std::size_t> start(kDigits + 1, 0);
    for (int shift = 0; shift < keyBits; shift += kDigitBits) {
        std::fill(start.begin(), start.end(), 0);
        for (const Item& item : items)
            ++start[((item.key >> shift) & (kDigits - 1)) + 1];
        bool oneDigit = false;
        for (std::size_t d = 1; d <= kDigits; ++d)
            oneDigit = oneDigit || start[d] == items.size();
        if (oneDigit)
            continue;
        for (std::size_t d = 1; d <= kDigits; ++d)
            start[d] += start[d - 1];
        for (const Item& item : items)
            sorted[start[(item.key >> shift) & (kDigits - 1)]++] = item;
        items.swap(sorted);
    }
}
