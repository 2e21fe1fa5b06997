#include "meshes/corner_cache.h"

CornerCache::CornerCache(std::size_t vertexCount, std::size_t setCount)
    : setCount_(setCount), firstOfVertex_(vertexCount, kUnknown) {}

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

void CornerCache::add(const CornerSources& sources, std::uint32_t record) {
    if (sources.vertex >= firstOfVertex_.size())
        return;
    std::uint32_t& first = firstOfVertex_[sources.vertex];
    entries_.push_back({sources.normal, sources.smoothingGroup, record, first});
    first = std::uint32_t(entries_.size() - 1);
    textureVertices_.insert(textureVertices_.end(), sources.textureVertices, sources.textureVertices + setCount_);
}
