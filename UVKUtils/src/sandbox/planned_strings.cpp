#include "planned_strings.h"

#include <cstring>

#include "interpreter_view.h"

namespace lu::interp {
namespace {

const char* bytesOf(const layout::String* s) { return reinterpret_cast<const char*>(s) + kStringHeader; }

}  // namespace

PlannedStrings::PlannedStrings(lua_State* L)
    : table_(reinterpret_cast<const layout::State*>(L)->global),
      buckets_(static_cast<std::uint32_t>(table_->size)),
      strings_(table_->strings) {}

double PlannedStrings::make(const char* bytes, std::size_t size) {
    const std::uint32_t hash = stringHash(bytes, size);
    const std::uint32_t bucket = bucketOf(hash);
    double walked = 0;
    if (const auto chain = chains_.find(bucket); chain != chains_.end()) {
        for (auto i = chain->second.size(); i-- > 0;) {
            const Made& made = made_[chain->second[i]];
            ++walked;
            if (made.hash == hash && made.bytes.size() == size && std::memcmp(made.bytes.data(), bytes, size) == 0)
                return walked;
        }
    }
    // The live chain, of the table's present size: once the plan has doubled it, only the strings that fall in
    // this bucket of the larger table are in the chain the lookup walks.
    const auto liveBuckets = static_cast<std::uint32_t>(table_->size);
    for (const layout::String* s = table_->buckets[hash & (liveBuckets - 1)]; s; s = s->next) {
        if (bucketOf(s->hash) != bucket)
            continue;
        ++walked;
        if (s->length == size && std::memcmp(bytesOf(s), bytes, size) == 0)
            return walked;
    }
    made_.push_back({hash, kx::string(bytes, size)});
    chains_[bucket].push_back(static_cast<std::uint32_t>(made_.size() - 1));
    if (++strings_ > buckets_ && buckets_ <= 0x3FFFFFFFu) {
        buckets_ *= 2;
        rechain();
    }
    return walked;
}

void PlannedStrings::rechain() {
    chains_.clear();
    for (std::uint32_t i = 0; i < made_.size(); ++i)
        chains_[bucketOf(made_[i].hash)].push_back(i);
}

}  // namespace lu::interp
