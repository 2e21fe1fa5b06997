// Sorting of large arrays by a 64-bit key, in passes over 11-bit digits: each pass reads and writes the items in
// order, where a comparison sort would jump about them. Stable: items with equal keys keep their order. Passes
// over a digit that every key shares are skipped. Short arrays take a stable comparison sort instead: a pass
// clears and scans a table of 2,048 counts, more work than sorting a few hundred items.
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
    constexpr std::size_t kShortArray = 512;
    if (items.size() <= kShortArray) {
        // The same order as the passes give: by the bits they read, ties in place.
        const int sortedBits = (keyBits + kDigitBits - 1) / kDigitBits * kDigitBits;
        const std::uint64_t mask = sortedBits >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << sortedBits) - 1;
        std::stable_sort(items.begin(), items.end(),
                         [mask](const Item& a, const Item& b) { return (a.key & mask) < (b.key & mask); });
        return;
    }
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
