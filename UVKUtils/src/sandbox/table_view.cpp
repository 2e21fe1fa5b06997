#include "table_view.h"

#include <algorithm>
#include <climits>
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

bool inArrayPart(const Table& t, double index) {
    return index >= 1 && index <= t.sizearray && index == static_cast<double>(static_cast<int>(index));
}

// A key the array part holds is reached at once; a nil key is never looked for.
bool walksNoChain(const Table& t, const Value& key) {
    return key.tt == kNil || (key.tt == kNumber && inArrayPart(t, key.n));
}

// Nodes visited; `found` tells whether the key is there with a value, `keyed` whether a node holds the key at all.
double walk(const Table& t, const Value& key, double limit, bool* found = nullptr, bool* keyed = nullptr) {
    double nodes = 0;
    for (const Node* n = mainPosition(t, key); n && nodes < limit; n = n->next) {
        ++nodes;
        if (rawEqual(n->key, key)) {
            if (found)
                *found = n->value.tt != kNil;
            if (keyed)
                *keyed = true;
            return nodes;
        }
    }
    if (found)
        *found = false;
    if (keyed)
        *keyed = false;
    return nodes;
}

Value number(double n) {
    Value v{};
    v.n = n;
    v.tt = kNumber;
    return v;
}

// luaH_getnum of `index`: whether it holds a value, adding the nodes visited to `nodes`.
bool present(const Table& t, double index, double& nodes, double limit) {
    if (inArrayPart(t, index))
        return t.array[static_cast<int>(index) - 1].tt != kNil;
    bool found = false;
    nodes += walk(t, number(index), limit - nodes, &found);
    return found;
}

}  // namespace

void learnEmptyNode(const Node* node) { emptyNode = node; }

bool containsKey(const Table& t, const Value& key) {
    if (key.tt == kNumber && inArrayPart(t, key.n))
        return t.array[static_cast<int>(key.n) - 1].tt != kNil;
    bool found = false;
    walk(t, key, static_cast<double>(slots(t)) + 1, &found);
    return found;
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

double lookupNodes(const Table& t, const Value& key, double limit) {
    if (walksNoChain(t, key))
        return 0;
    return walk(t, key, limit);
}

double insertNodes(const Table& t, const Value& key, double limit) {
    if (walksNoChain(t, key))
        return 0;
    bool found = false;
    double nodes = walk(t, key, limit, &found);
    const Node* main = mainPosition(t, key);
    if (found || t.node == emptyNode || main->value.tt == kNil || main->key.tt == kNil)
        return nodes;
    for (const Node* n = mainPosition(t, main->key); n && n != main && nodes < limit; n = n->next)
        ++nodes;
    return std::min(nodes, limit);
}

RangeWalk rangeWalk(const Table& t, double first, double last, double limit) {
    RangeWalk range;
    auto visit = [&](double key) {
        bool keyed = false;
        range.nodes += walk(t, number(key), limit - range.nodes, nullptr, &keyed);
        range.absent += !keyed;
    };
    // The array part's slots are reached at once: only keys below and beyond it walk chains.
    for (double i = first; i <= std::min(last, 0.0) && range.nodes < limit; ++i)
        visit(i);
    for (double i = std::max(first, static_cast<double>(t.sizearray) + 1); i <= last && range.nodes < limit; ++i)
        visit(i);
    return range;
}

double lengthSearchSteps(const Table& t, double limit) {
    double steps = 0;
    auto probe = [&](double index) {
        ++steps;
        return present(t, index, steps, limit);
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

double chainWalks(const Table& t, double limit) {
    const int count = hashSlots(t);
    if (count == 0)
        return 0;
    // A chain starts at a node with a key that no other node leads to.
    thread_local kx::vector<bool> ledTo;
    ledTo.assign(std::size_t(count), false);
    for (int i = 0; i < count; ++i) {
        const Node* next = t.node[i].next;
        if (next >= t.node && next < t.node + count)
            ledTo[std::size_t(next - t.node)] = true;
    }
    double walks = 0;
    for (int i = 0; i < count && walks < limit; ++i) {
        if (ledTo[std::size_t(i)] || t.node[i].key.tt == kNil)
            continue;
        double chain = 0;
        for (const Node* n = t.node + i; n && chain < count; n = n->next)
            ++chain;
        walks += chain * (chain + 1) / 2;
    }
    return std::min(walks, limit);
}

}  // namespace lu::interp
