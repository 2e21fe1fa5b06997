#include "meshes/corner_cache.h"

#include <cstring>

#include "kx/radix_sort.h"

namespace {

// Vertices whose positions hash alike share a list of kept records; bit-equal positions always do. Three digits
// of hash tell half a million positions apart well enough.
constexpr int kPositionHashBits = 33;
constexpr std::uint64_t kPositionHashMask = (std::uint64_t(1) << kPositionHashBits) - 1;

// The hash in the low bits, which alone are sorted, and the vertex (below 2^31, as a mesh counts them in an int)
// above it: eight bytes, not sixteen, of fresh memory per vertex, twice over.
struct PositionKey {
    std::uint64_t key;
    std::uint64_t hash() const { return key & kPositionHashMask; }
    std::uint32_t vertex() const { return std::uint32_t(key >> kPositionHashBits); }
};

std::uint64_t positionHash(const Point3& p) {
    std::uint32_t bits[3];
    std::memcpy(bits, &p.x, 4);
    std::memcpy(bits + 1, &p.y, 4);
    std::memcpy(bits + 2, &p.z, 4);
    std::uint64_t h = (std::uint64_t(bits[0]) << 32 | bits[1]) * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 29) ^ bits[2]) * 0xBF58476D1CE4E5B9ull;
    return (h ^ (h >> 31)) >> (64 - kPositionHashBits);
}

std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Of every field bitEqualCorners compares, so bit-equal records hash alike.
std::uint64_t recordHash(const ExportVertex& record) {
    std::uint64_t h = record.smoothingGroup;
    const auto add = [&h](float a, float b) {
        h = (h ^ (std::uint64_t(bitsOf(a)) << 32 | bitsOf(b))) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    };
    for (const osg::Vec3f* v : {&record.position, &record.normal, &record.morphPosition, &record.morphNormal}) {
        add(v->x(), v->y());
        add(v->z(), 0.0f);
    }
    for (const osg::Vec2f& uv : record.texCoords)
        add(uv.x(), uv.y());
    h = (h ^ record.texCoords.size()) * 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 31);
}

// Records a position keeps before they are looked up by hash: more than an ordinary vertex's seams ever give it.
constexpr std::uint32_t kCrowdSize = 32;
constexpr std::uint32_t kCrowd = CornerCache::kUnknown - 1;

}  // namespace

bool bitEqualCorners(const ExportVertex& x, const ExportVertex& y) {
    if (x.smoothingGroup != y.smoothingGroup || x.texCoords.size() != y.texCoords.size())
        return false;
    // Bit for bit: anything looser is the weld's work.
    const auto same3 = [](const osg::Vec3f& p, const osg::Vec3f& q) {
        return bitsOf(p.x()) == bitsOf(q.x()) && bitsOf(p.y()) == bitsOf(q.y()) && bitsOf(p.z()) == bitsOf(q.z());
    };
    if (!same3(x.position, y.position) || !same3(x.normal, y.normal) || !same3(x.morphPosition, y.morphPosition) ||
        !same3(x.morphNormal, y.morphNormal))
        return false;
    for (std::size_t k = 0; k < x.texCoords.size(); ++k)
        if (bitsOf(x.texCoords[k].x()) != bitsOf(y.texCoords[k].x()) ||
            bitsOf(x.texCoords[k].y()) != bitsOf(y.texCoords[k].y()))
            return false;
    return true;
}

CornerCache::CornerCache(const Mesh& mesh, const MaterialFaces& faces, std::size_t setCount,
                         ExportVertices& records)
    : records_(records), setCount_(setCount), positionOf_(mesh.verts.size(), kUnknown),
      firstAtPosition_(mesh.verts.size(), kUnknown), firstOfVertex_(mesh.verts.size(), kUnknown) {
    // Sorting finds the vertices that share a position; a hash set of positions would be read all over.
    kx::vector<PositionKey> named;
    // Room for every vertex at once: a small mesh's growth steps cost more than its sort.
    named.reserve(mesh.verts.size());
    for (const Face& face : mesh.faces) {
        if (!faces.has(face))
            continue;
        for (DWORD v : face.v) {
            if (v < mesh.verts.size() && positionOf_[v] == kUnknown) {
                positionOf_[v] = v;
                named.push_back({std::uint64_t(v) << kPositionHashBits | positionHash(mesh.verts[v])});
            }
        }
    }
    radixSortByKey(named, kPositionHashBits);
    for (std::size_t i = 1; i < named.size(); ++i)
        if (named[i].hash() == named[i - 1].hash())
            positionOf_[named[i].vertex()] = positionOf_[named[i - 1].vertex()];
    entries_.reserve(named.size());
    textureVertices_.reserve(named.size() * setCount);
    nextAtPosition_.reserve(named.size());
}

bool CornerCache::matches(std::uint32_t entry, const CornerSources& sources) const {
    const Entry& e = entries_[entry];
    if (e.normal != sources.normal || e.smoothingGroup != sources.smoothingGroup)
        return false;
    const std::uint32_t* kept = textureVertices_.data() + entry * setCount_;
    for (std::size_t set = 0; set < setCount_; ++set)
        if (kept[set] != sources.textureVertices[set])
            return false;
    return true;
}

std::uint32_t CornerCache::find(const CornerSources& sources) const {
    if (sources.vertex >= firstOfVertex_.size())
        return kUnknown;
    for (std::uint32_t e = firstOfVertex_[sources.vertex]; e != kUnknown; e = entries_[e].next)
        if (matches(e, sources))
            return entries_[e].record;
    return kUnknown;
}

std::uint32_t CornerCache::keepLast(const CornerSources& sources, bool shareable) {
    const std::uint32_t index = std::uint32_t(records_.size() - 1);
    const std::uint32_t position = sources.vertex < positionOf_.size() ? positionOf_[sources.vertex] : kUnknown;
    if (position == kUnknown || records_.back().holdsNaN()) {
        nextAtPosition_.push_back(kUnknown);
        return index;
    }
    const std::uint32_t kept = firstAtPosition_[position] == kCrowd ? keepInCrowd() : keepAtPosition(position);
    if (kept != index)
        records_.pop_back();
    if (shareable) {
        std::uint32_t& first = firstOfVertex_[sources.vertex];
        entries_.push_back({sources.normal, sources.smoothingGroup, kept, first});
        first = std::uint32_t(entries_.size() - 1);
        textureVertices_.insert(textureVertices_.end(), sources.textureVertices,
                                sources.textureVertices + setCount_);
    }
    return kept;
}

std::uint32_t CornerCache::keepAtPosition(std::uint32_t position) {
    const std::uint32_t index = std::uint32_t(records_.size() - 1);
    std::uint32_t compared = 0;
    for (std::uint32_t kept = firstAtPosition_[position]; kept != kUnknown; kept = nextAtPosition_[kept], ++compared)
        if (bitEqualCorners(records_[kept], records_[index]))
            return kept;
    nextAtPosition_.push_back(firstAtPosition_[position]);
    firstAtPosition_[position] = index;
    if (compared + 1 >= kCrowdSize)
        makeCrowd(position);
    return index;
}

std::uint32_t CornerCache::keepInCrowd() {
    const std::uint32_t index = std::uint32_t(records_.size() - 1);
    if (const auto alike = crowdRecords_.find(recordHash(records_[index])); alike != crowdRecords_.end())
        for (std::uint32_t kept = alike->second; kept != kUnknown; kept = nextAtPosition_[kept])
            if (bitEqualCorners(records_[kept], records_[index]))
                return kept;
    nextAtPosition_.push_back(kUnknown);
    fileInCrowd(index);
    return index;
}

void CornerCache::makeCrowd(std::uint32_t position) {
    std::uint32_t record = firstAtPosition_[position];
    firstAtPosition_[position] = kCrowd;
    while (record != kUnknown) {
        const std::uint32_t next = nextAtPosition_[record];
        fileInCrowd(record);
        record = next;
    }
}

void CornerCache::fileInCrowd(std::uint32_t record) {
    const auto [alike, added] = crowdRecords_.try_emplace(recordHash(records_[record]), record);
    nextAtPosition_[record] = added ? kUnknown : alike->second;
    alike->second = record;
}
