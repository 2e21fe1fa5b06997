#include "parsed_text_cache.h"

namespace {

// Bytes an entry holds, with a fixed overhead per string so many tiny values count too.
std::size_t sizeOf(const std::string& text, const ParsedTextCache::Fields& fields) {
    constexpr std::size_t perString = 32;
    std::size_t bytes = text.size() + perString;
    for (const auto& [name, values] : fields) {
        bytes += name.size() + perString;
        for (const std::string& value : values)
            bytes += value.size() + perString;
    }
    return bytes;
}

}  // namespace

const ParsedTextCache::Fields* ParsedTextCache::find(const std::string& text) const {
    const auto found = fields_.find(text);
    return found == fields_.end() ? nullptr : &found->second;
}

void ParsedTextCache::keep(const std::string& text, Fields fields) {
    const std::size_t bytes = sizeOf(text, fields);
    if (bytes > kMaxBytes)
        return;
    if (bytes_ + bytes > kMaxBytes)
        clear();
    if (fields_.try_emplace(text, std::move(fields)).second)
        bytes_ += bytes;
}

void ParsedTextCache::clear() {
    fields_.clear();
    bytes_ = 0;
}
