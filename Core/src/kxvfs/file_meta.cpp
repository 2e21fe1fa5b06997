/*
 * Implements the metadata maps: FNV-1a hashing of keys, tables that start with 8 buckets and
 * rehash once the element count passes the bucket count, and typed lookups and setters that share
 * one private find.
 */
#include "kxvfs/file_meta.h"

namespace kxvfs {

std::size_t MetaKeyHash::operator()(std::string_view key) const noexcept {
    // These are the FNV-1a offset basis and prime; each byte is XORed in before the multiply.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : key) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return static_cast<std::size_t>(hash);
}

FileMeta::FileMeta() : unordered_map(8) {
    // A load factor of 1 lets the 8 initial buckets hold 8 entries before a rehash.
    max_load_factor(1.0f);
}

MetaTable::MetaTable() : unordered_map(8) {
    max_load_factor(1.0f);
}

namespace {
const MetaValue* find(const FileMeta* meta, const char* key, MetaValue::Type type) {
    if (!meta || !key)
        return nullptr;
    auto it = meta->find(key);
    // A key of the wrong type reads as absent, so an int stored under "scale" is not found by
    // find_float_meta.
    return it != meta->end() && it->second.type == type ? &it->second : nullptr;
}
}  // namespace

bool find_string_meta(const FileMeta* meta, const char* key, const char** out) {
    const MetaValue* value = find(meta, key, MetaValue::STRING);
    if (value)
        *out = value->string_value.c_str();
    return value != nullptr;
}

bool find_float_meta(const FileMeta* meta, const char* key, double* out) {
    const MetaValue* value = find(meta, key, MetaValue::FLOAT);
    if (value)
        *out = value->float_value;
    return value != nullptr;
}

bool find_int_meta(const FileMeta* meta, const char* key, std::int64_t* out) {
    const MetaValue* value = find(meta, key, MetaValue::INT);
    if (value)
        *out = value->int_value;
    return value != nullptr;
}

void set_string_meta(FileMeta& meta, std::string_view key, std::string_view value) {
    // operator[] creates a default entry when the key is missing, and the whole value is then
    // replaced, so a key can change type.
    MetaValue& v = meta[std::string(key)];
    v = {MetaValue::STRING, 0, 0, std::string(value)};
}

void set_float_meta(FileMeta& meta, std::string_view key, double value) {
    meta[std::string(key)] = {MetaValue::FLOAT, 0, value, {}};
}

void set_int_meta(FileMeta& meta, std::string_view key, std::int64_t value) {
    meta[std::string(key)] = {MetaValue::INT, value, 0, {}};
}

}  // namespace kxvfs
