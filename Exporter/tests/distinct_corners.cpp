#include "distinct_corners.h"

#include <cstring>

namespace {

std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

}  // namespace

std::size_t DistinctCorners::RecordHash::operator()(std::uint32_t index) const {
    const ExportVertex& record = (*records)[index];
    // Position and normal tell the corners of a mesh apart well enough; two chains keep the multiplies short.
    const osg::Vec3f& p = record.position;
    const osg::Vec3f& n = record.normal;
    std::uint64_t a = (std::uint64_t(bitsOf(p.x())) << 32 | bitsOf(p.y())) * 0x9E3779B97F4A7C15ull;
    std::uint64_t b = (std::uint64_t(bitsOf(p.z())) << 32 | bitsOf(n.x())) * 0xC2B2AE3D27D4EB4Full;
    a = (a ^ (std::uint64_t(bitsOf(n.y())) << 32 | bitsOf(n.z()))) * 0x165667B19E3779F9ull;
    b = (b ^ record.smoothingGroup) * 0x27D4EB2F165667C5ull;
    const std::uint64_t h = a ^ (b >> 31) ^ (b << 33);
    return std::size_t(h ^ (h >> 29));
}

bool DistinctCorners::RecordsEqual::operator()(std::uint32_t a, std::uint32_t b) const {
    return bitEqualCorners((*records)[a], (*records)[b]);
}

DistinctCorners::DistinctCorners(ExportVertices& records)
    : records_(records), kept_(0, RecordHash{&records}, RecordsEqual{&records}) {}

std::uint32_t DistinctCorners::add(ExportVertex&& record) {
    const std::uint32_t index = std::uint32_t(records_.size());
    records_.push_back(std::move(record));
    if (records_.back().holdsNaN())
        return index;
    const auto [at, added] = kept_.insert(index);
    if (!added)
        records_.pop_back();
    return *at;
}
