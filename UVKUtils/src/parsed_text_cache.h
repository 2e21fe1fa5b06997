// The fields that call-free user texts (call_free_chunk.h) gave, by text, so a text that many nodes share runs in
// Lua once. The cache belongs to one Lua state: a text's globals may name the auxiliary script's functions, so it
// is emptied with the state. Texts are outside input, so the cache holds at most kMaxBytes of texts and values and
// starts again when a new entry would pass that.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>

#include "func_handler.h"

class ParsedTextCache {
public:
    // Each named field with its value list, in the order the handlers got them.
    using Fields = kx::vector<std::pair<std::string, lu::ValueList>>;

    static constexpr std::size_t kMaxBytes = std::size_t{16} << 20;

    // Null when the text has not been kept.
    const Fields* find(const std::string& text) const;
    void keep(const std::string& text, Fields fields);
    void clear();

private:
    std::unordered_map<std::string, Fields> fields_;
    std::size_t bytes_ = 0;
};
