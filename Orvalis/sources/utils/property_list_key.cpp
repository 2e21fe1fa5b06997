#include "utils/property_list_key.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>

#include "properties.h"

namespace model {

namespace {

// Wider than twice the comparison's tolerance (1e-5), so a float's equals lie in its own cell or the next one.
constexpr double kCellsPerUnit = 1024.0;
// From here on neighbouring doubles lie further apart than the tolerance (2^-16 apart below 2^37): only equal values
// match, so the value itself is the cell.
constexpr double kExactFrom = 0x1p37;
// Half again the tolerance, in cells: float rounding in the comparison never reaches past it.
constexpr double kNearEdge = 1.0 / 64.0;

std::uint64_t mix(std::uint64_t x) {
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::uint64_t textHash(std::string_view text) { return std::hash<std::string_view>()(text); }

struct Cell {
    std::int64_t index;
    // -1 or 1 when the value lies near the edge to that neighbour, else 0.
    int nearNeighbour;
    bool exact;
};

Cell cellOf(double value) {
    if (!(std::fabs(value) < kExactFrom))
        return {std::bit_cast<std::int64_t>(value), 0, true};
    // The edges lie a third of a cell off the round numbers users type (0.5, 2, 0.25), so those sit mid-cell.
    const double scaled = value * kCellsPerUnit;
    double whole = std::floor(scaled);
    double within = scaled - whole;
    if (within >= 2.0 / 3.0) {
        whole += 1.0;
        within -= 2.0 / 3.0;
    } else {
        within += 1.0 / 3.0;
    }
    const int near = within < kNearEdge ? -1 : within > 1.0 - kNearEdge ? 1 : 0;
    return {std::int64_t(whole), near, false};
}

// Hashes the entries of one list in the order given, its floats by cell.
class KeyBuilder : public IPropertyVisitor {
public:
    void entry(IProperty& property) {
        exact(textHash(property.name));
        exact(textHash(property.getClassName()));
        property.accept(*this);
    }

    void visit(AnimatedVec4fProperty& p) override { animated(p); }
    void visit(AnimatedVec3fProperty& p) override { animated(p); }
    void visit(AnimatedVec2fProperty& p) override { animated(p); }
    void visit(AnimatedFloatProperty& p) override { animated(p); }
    void visit(ArgumentProperty& p) override { exact(p.argument); }
    void visit(StringProperty& p) override { exact(textHash(p.value)); }
    void visit(Vec4fProperty& p) override { value(p.value); }
    void visit(Vec3fProperty& p) override { value(p.value); }
    void visit(Vec2fProperty& p) override { value(p.value); }
    void visit(UIntProperty& p) override { exact(p.value); }
    void visit(FloatProperty& p) override { value(p.value); }

    std::uint64_t exactHash = 0;
    std::uint64_t cellHash = 0;
    kx::vector<std::uint64_t> edgeShifts;
    bool nonFinite = false;
    std::uint64_t floats = 0;

private:
    void exact(std::uint64_t part) { exactHash = mix(exactHash + part + 0x9E3779B97F4A7C15ull); }

    std::uint64_t term(std::int64_t index, bool exactCell) const {
        return mix(mix(floats * 2 + (exactCell ? 1 : 0)) ^ std::uint64_t(index));
    }

    void number(double x) {
        if (!std::isfinite(x)) {
            nonFinite = true;
            return;
        }
        const Cell cell = cellOf(x);
        const std::uint64_t own = term(cell.index, cell.exact);
        cellHash += own;
        if (cell.nearNeighbour != 0)
            edgeShifts.push_back(term(cell.index + cell.nearNeighbour, false) - own);
        ++floats;
    }

    void value(float x) { number(x); }
    template <class Vec>
    void value(const Vec& v) {
        for (int i = 0; i < Vec::num_components; ++i)
            number(v[i]);
    }

    template <class V>
    void animated(AnimatedValueProperty<V>& p) {
        exact(p.argument);
        exact(p.keys.size());
        for (const auto& key : p.keys) {
            number(key.time);
            value(key.value);
        }
    }
};

bool identityBefore(const IProperty* a, const IProperty* b) {
    if (a->name != b->name)
        return a->name < b->name;
    return std::strcmp(a->getClassName(), b->getClassName()) < 0;
}

}  // namespace

PropertyListKey::PropertyListKey(const PropertyList& list) {
    // Lists equal in any order: entries are hashed by name and class.
    kx::vector<IProperty*> entries;
    entries.reserve(list.size());
    for (const Ref<IProperty>& property : list)
        entries.push_back(property.get());
    std::sort(entries.begin(), entries.end(), identityBefore);
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (!identityBefore(entries[i - 1], entries[i])) {
            repeats_ = true;
            return;
        }
    }
    KeyBuilder builder;
    for (IProperty* property : entries)
        builder.entry(*property);
    nonFinite_ = builder.nonFinite;
    exact_ = builder.exactHash;
    cells_ = builder.cellHash;
    edgeShifts_ = std::move(builder.edgeShifts);
    floats_ = builder.floats;
}

kx::vector<std::uint64_t> PropertyListKey::nearCellHashes(std::size_t limit) const {
    kx::vector<std::uint64_t> hashes;
    if (exceeds(edgeShifts_.size(), limit))
        return hashes;
    hashes.reserve(std::size_t(1) << edgeShifts_.size());
    hashes.push_back(cells_);
    for (std::uint64_t shift : edgeShifts_) {
        const std::size_t count = hashes.size();
        for (std::size_t i = 0; i < count; ++i)
            hashes.push_back(hashes[i] + shift);
    }
    return hashes;
}

}  // namespace model
