#include "parsed_text_cache.h"

namespace {

// Bytes an entry holds, with a fixed overhead per string so many tiny values count too.
std::size_t sizeOf(const std::string& text, const ParsedTextCache::Outcome& outcome) {
    constexpr std::size_t perString = 32;
    std::size_t bytes = text.size() + outcome.failure.size() + 2 * perString;
    for (const auto& [name, values] : outcome.fields) {
        bytes += name.size() + perString;
        for (const std::string& value : values)
            bytes += value.size() + perString;
    }
    return bytes;
}

}  // namespace

const ParsedTextCache::Outcome* ParsedTextCache::find(const std::string& text) const {
    const auto found = outcomes_.find(text);
    return found == outcomes_.end() ? nullptr : &found->second;
}

void ParsedTextCache::keep(const std::string& text, Fields fields) { keep(text, Outcome{std::move(fields), {}}); }

void ParsedTextCache::keepFailure(const std::string& text, std::string message) {
    keep(text, Outcome{{}, std::move(message)});
}

void ParsedTextCache::keep(const std::string& text, Outcome outcome) {
    const std::size_t bytes = sizeOf(text, outcome);
    if (bytes > kMaxBytes)
        return;
    if (bytes_ + bytes > kMaxBytes)
        clear();
    if (outcomes_.try_emplace(text, std::move(outcome)).second)
        bytes_ += bytes;
}

void ParsedTextCache::clear() {
    outcomes_.clear();
    bytes_ = 0;
}
