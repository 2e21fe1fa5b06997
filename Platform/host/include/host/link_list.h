// The links of the object graph as one side sees them: a maker's targets, or a target's dependents, once per
// reference, so an item may appear several times. Appending, taking out an item's oldest appearance and asking
// whether an item appears are logarithmic in the list's length: a target shared by many makers, or a maker holding
// many targets, costs no more per reference than a small one. Not thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace hoststub {

template <class T>
class LinkList {
public:
    bool empty() const { return all_.empty(); }

    void push_back(T* item) {
        const std::uint64_t at = next_++;
        if (!contains(item))
            firsts_.emplace_hint(firsts_.end(), at, item);
        all_.emplace_hint(all_.end(), at, item);
        byItem_.emplace(item, at);
    }

    // The item of the newest appearance; the list must not be empty.
    T* back() const { return all_.rbegin()->second; }

    bool contains(T* item) const {
        const auto it = byItem_.lower_bound({item, 0});
        return it != byItem_.end() && it->first == item;
    }

    // Takes out the oldest appearance of `item`; false when it has none.
    bool erase_first(T* item) {
        auto it = byItem_.lower_bound({item, 0});
        if (it == byItem_.end() || it->first != item)
            return false;
        all_.erase(it->second);
        firsts_.erase(it->second);
        it = byItem_.erase(it);
        if (it != byItem_.end() && it->first == item)
            firsts_.emplace(it->second, item);
        ++removals_;
        return true;
    }

    void erase_all(T* item) {
        while (erase_first(item)) {
        }
    }

    void clear() {
        removals_ += all_.size();
        all_.clear();
        byItem_.clear();
        firsts_.clear();
    }

    // Each item once, in the order of its oldest appearance.
    std::vector<T*> distinct() const {
        std::vector<T*> items;
        items.reserve(firsts_.size());
        for (const auto& [at, item] : firsts_)
            items.push_back(item);
        return items;
    }

    // Grows with every appearance taken out: while it stays the same, every item seen before is still there.
    std::uint64_t removals() const { return removals_; }

private:
    struct ByItem {
        bool operator()(const std::pair<T*, std::uint64_t>& a, const std::pair<T*, std::uint64_t>& b) const {
            if (a.first != b.first)
                return std::less<T*>()(a.first, b.first);
            return a.second < b.second;
        }
    };

    std::uint64_t next_ = 0;
    std::uint64_t removals_ = 0;
    std::map<std::uint64_t, T*> all_;                        // every appearance, oldest first
    std::set<std::pair<T*, std::uint64_t>, ByItem> byItem_;  // the same, by item
    std::map<std::uint64_t, T*> firsts_;                     // each item at its oldest appearance
};

}  // namespace hoststub
