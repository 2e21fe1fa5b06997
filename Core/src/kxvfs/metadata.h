// Reading ".metadata.json" texts into a MetaTable: {file key: {item key: {"type": "int"|"float"|"string",
// "value": ...}}}. kx::JsonError is what the reader throws inside; parse_metadata catches it, logs
// "Can't read metadata for driver %s" and answers false, keeping what it stored before the error.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "kxvfs/file_meta.h"

namespace kx {

class JsonError : public std::runtime_error {
public:
    explicit JsonError(const std::string& text) : std::runtime_error(text) {}
    explicit JsonError(const char* text) : std::runtime_error(text) {}
};

}  // namespace kx

namespace kxvfs {

// `json` NUL-terminated; an empty text is no metadata and true.
bool parse_metadata(const char* json, MetaTable& table, std::string_view source);

}  // namespace kxvfs
