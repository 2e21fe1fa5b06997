// What user texts gave, by text, so a text that many nodes share runs in Lua once: the fields of a call-free text
// (call_free_chunk.h), and the message of a text that was stopped for too much work, so that it fails again at
// once. The cache belongs to one Lua state: a text's globals may name the auxiliary script's functions, so it is
// emptied with the state. Texts are outside input, so the cache holds at most kMaxBytes of texts, values and
// messages and starts again when a new entry would pass that.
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
    struct Outcome {
        Fields fields;
        // The message the text failed with; empty when it gave its fields.
        std::string failure;
    };

    static constexpr std::size_t kMaxBytes = std::size_t{16} << 20;

    // Null when the text has not been kept.
    const Outcome* find(const std::string& text) const;
    void keep(const std::string& text, Fields fields);
    void keepFailure(const std::string& text, std::string message);
    void clear();

private:
    void keep(const std::string& text, Outcome outcome);

    std::unordered_map<std::string, Outcome> outcomes_;
    std::size_t bytes_ = 0;
};
