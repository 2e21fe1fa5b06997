#include "table_view.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "kx/containers.h"

namespace lu::interp {
namespace {

using namespace layout;

const Node* emptyNode = nullptr;

std::uint32_t slots(const Table& t) { return std::uint32_t{1} << t.lsizenode; }

// Pointers and numbers avoid a power of two as the modulus (hashmod); strings and booleans take the low bits.
std::uint32_t hashMod(const Table& t, std::uint32_t n) { return n % ((slots(t) - 1) | 1); }

const Node* mainPosition(const Table& t, const Value& key) {
    switch (key.tt) {
        case kNumber: {
            if (key.n == 0)
                return t.node;
            std::uint32_t halves[2];
            std::memcpy(halves, &key.n, sizeof halves);
            return t.node + hashMod(t, halves[0] + halves[1]);
        }
        case kString:
            return t.node + (static_cast<const String*>(key.gc)->hash & (slots(t) - 1));
        case kBoolean:
            return t.node + (static_cast<std::uint32_t>(key.b) & (slots(t) - 1));
        default:
            return t.node + hashMod(t, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(key.p)));
    }
}

bool rawEqual(const Value& a, const Value& b) {
    if (a.tt != b.tt)
        return false;
    switch (a.tt) {
        case kNil:
            return true;
        case kNumber:
            return a.n == b.n;
        case kBoolean:
            return a.b == b.b;
        default:
            return a.p == b.p;
    }
}

bool placedByContent(const Value& key) { return key.tt == kNumber || key.tt == kString || key.tt == kBoolean; }
// A collected key keeps its node and its place in its chain; most were strings.
bool counted(const Value& key) { return placedByContent(key) || key.tt == kDeadKey; }

bool inArrayPart(const Table& t, double index) {
    return index >= 1 && index <= t.sizearray && index == static_cast<double>(static_cast<int>(index));
}

// A key the array part holds is reached at once; a nil key is never looked for.
bool walksNoChain(const Table& t, const Value& key) {
    return key.tt == kNil || (key.tt == kNumber && inArrayPart(t, key.n));
}

// The chain at a key's main position: its counted keys when it is the chain of that position (a key placed by its
// content there has it as its own), else none; and whether the key is there at all, and with a value.
struct OwnChain {
    double keys = 0;
    bool keyed = false;
    bool found = false;
};

OwnChain ownChain(const Table& t, const Value& key, double limit) {
    OwnChain chain;
    const Node* main = mainPosition(t, key);
    bool own = false;
    std::uint32_t visited = 0;
    for (const Node* n = main; n && visited < slots(t) && chain.keys < limit; n = n->next, ++visited) {
        chain.keys += counted(n->key);
        own = own || (placedByContent(n->key) && mainPosition(t, n->key) == main);
        if (rawEqual(n->key, key)) {
            chain.keyed = true;
            chain.found = n->value.tt != kNil;
        }
    }
    if (!own && chain.keys < limit)
        chain.keys = 0;
    return chain;
}

// What a lookup is counted: a key placed by its content the counted keys of its own chain; a key whose main position
// holds no such chain, or a key placed by its address, the table's longest chain; at least the node it starts at.
double countedWalk(const Table& t, const Value& key, const OwnChain& chain, LongestChains& longest) {
    if (t.node == emptyNode)
        return 1;
    if (placedByContent(key) && chain.keys > 0)
        return chain.keys;
    return std::max(1.0, longest.of(t));
}

// Whether the table holds `key` at all, and with a value, by a walk of its real chain.
OwnChain realChain(const Table& t, const Value& key) {
    OwnChain chain;
    std::uint32_t visited = 0;
    for (const Node* n = mainPosition(t, key); n && visited < slots(t); n = n->next, ++visited) {
        if (rawEqual(n->key, key)) {
            chain.keyed = true;
            chain.found = n->value.tt != kNil;
            break;
        }
    }
    return chain;
}

OwnChain chainOf(const Table& t, const Value& key, double limit) {
    return placedByContent(key) ? ownChain(t, key, limit) : realChain(t, key);
}

Value number(double n) {
    Value v{};
    v.n = n;
    v.tt = kNumber;
    return v;
}

// luaH_getnum of `index`: whether it holds a value, adding what its walk is counted to `nodes`.
bool present(const Table& t, double index, double& nodes, double limit, LongestChains& longest) {
    if (inArrayPart(t, index))
        return t.array[static_cast<int>(index) - 1].tt != kNil;
    const Value key = number(index);
    const OwnChain chain = ownChain(t, key, limit - nodes);
    nodes += countedWalk(t, key, chain, longest);
    return chain.found;
}

}  // namespace

void learnEmptyNode(const Node* node) { emptyNode = node; }

bool containsKey(const Table& t, const Value& key) {
    if (key.tt == kNumber && inArrayPart(t, key.n))
        return t.array[static_cast<int>(key.n) - 1].tt != kNil;
    return realChain(t, key).found;
}

int hashSlots(const Table& t) { return t.node == emptyNode ? 0 : static_cast<int>(slots(t)); }

double liveEntries(const Table& t) {
    double entries = 0;
    for (int i = 0; i < t.sizearray; ++i)
        entries += t.array[i].tt != kNil;
    for (int i = 0, count = hashSlots(t); i < count; ++i)
        entries += t.node[i].value.tt != kNil;
    return entries;
}

double lookupNodes(const Table& t, const Value& key, double limit, LongestChains& longest) {
    if (walksNoChain(t, key))
        return 0;
    return std::min(countedWalk(t, key, chainOf(t, key, limit), longest), limit);
}

double insertNodes(const Table& t, const Value& key, double limit, LongestChains& longest) {
    if (walksNoChain(t, key))
        return 0;
    const OwnChain chain = chainOf(t, key, limit);
    double nodes = countedWalk(t, key, chain, longest);
    if (chain.keyed || t.node == emptyNode)
        return std::min(nodes, limit);
    // A main position its own chain holds takes the new key into a free node beside it; any other may hold a key
    // of another chain, moved out of the way along its chain.
    const bool ownChainHoldsIt = placedByContent(key) && chain.keys > 0;
    if (!ownChainHoldsIt)
        nodes += longest.of(t);
    if (placedByContent(key))
        longest.joined(t, chain.keys);
    return std::min(nodes, limit);
}

RangeWalk rangeWalk(const Table& t, double first, double last, double limit, LongestChains& longest) {
    RangeWalk range;
    auto visit = [&](double index) {
        const Value key = number(index);
        const OwnChain chain = ownChain(t, key, limit - range.nodes);
        range.nodes += countedWalk(t, key, chain, longest);
        range.absent += !chain.keyed;
    };
    // The array part's slots are reached at once: only keys below and beyond it walk chains.
    for (double i = first; i <= std::min(last, 0.0) && range.nodes < limit; ++i)
        visit(i);
    for (double i = std::max(first, static_cast<double>(t.sizearray) + 1); i <= last && range.nodes < limit; ++i)
        visit(i);
    range.nodes = std::min(range.nodes, limit);
    return range;
}

double lengthSearchSteps(const Table& t, double limit, LongestChains& longest) {
    double steps = 0;
    auto probe = [&](double index) {
        ++steps;
        return present(t, index, steps, limit, longest);
    };
    unsigned j = static_cast<unsigned>(t.sizearray);
    if (j > 0 && t.array[j - 1].tt == kNil) {
        for (unsigned i = 0; j - i > 1 && steps < limit;) {
            const unsigned m = (i + j) / 2;
            (probe(m) ? i : j) = m;
        }
        return steps;
    }
    if (t.node == emptyNode)
        return 1;
    unsigned i = j++;
    while (steps < limit && probe(j)) {
        i = j;
        j *= 2;
        if (j > static_cast<unsigned>(INT_MAX)) {
            // The search gives up on doubling and walks up from 1.
            for (double k = 1; steps < limit && probe(k); ++k) {
            }
            return std::min(steps, limit);
        }
    }
    while (j - i > 1 && steps < limit) {
        const unsigned m = (i + j) / 2;
        (probe(m) ? i : j) = m;
    }
    return std::min(steps, limit);
}

ChainGroups chainGroups(const Table& t, double limit) {
    ChainGroups groups;
    const int count = hashSlots(t);
    if (count == 0)
        return groups;
    // A chain starts at a node with a key that no other node leads to.
    thread_local kx::vector<bool> ledTo;
    ledTo.assign(std::size_t(count), false);
    for (int i = 0; i < count; ++i) {
        const Node* next = t.node[i].next;
        if (next >= t.node && next < t.node + count)
            ledTo[std::size_t(next - t.node)] = true;
    }
    for (int i = 0; i < count && groups.walks < limit; ++i) {
        if (ledTo[std::size_t(i)] || t.node[i].key.tt == kNil)
            continue;
        double keys = 0, placedByAddress = 0;
        int visited = 0;
        for (const Node* n = t.node + i; n && visited < count; n = n->next, ++visited) {
            keys += counted(n->key);
            placedByAddress += !counted(n->key) && n->key.tt != kNil;
        }
        groups.walks += keys * (keys + 1) / 2 + placedByAddress;
        groups.longest = std::max(groups.longest, keys);
    }
    groups.walks = std::min(groups.walks, limit);
    return groups;
}

}  // namespace lu::interp
