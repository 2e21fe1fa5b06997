// Typed per-file metadata: kxvfs::FileMeta maps a key to an integer, float or string value; kxvfs::MetaTable maps a
// file key to its FileMeta. Keys compare byte for byte. Filled while a driver is built, read-only afterwards; the
// strings stay valid while the table lives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kxvfs {

struct MetaValue {
    enum Type : std::uint32_t { INT = 0, FLOAT = 1, STRING = 2 };
    Type type = INT;
    std::int64_t int_value = 0;
    double float_value = 0;
    std::string string_value;
};

// 64-bit FNV-1a over the key's bytes.
struct MetaKeyHash {
    std::size_t operator()(std::string_view key) const noexcept;
};

class FileMeta : public std::unordered_map<std::string, MetaValue, MetaKeyHash> {
public:
    FileMeta();
};

class MetaTable : public std::unordered_map<std::string, FileMeta, MetaKeyHash> {
public:
    MetaTable();
};

// False when meta is null, the key is absent or holds another type.
bool find_string_meta(const FileMeta* meta, const char* key, const char** out);
bool find_float_meta(const FileMeta* meta, const char* key, double* out);
bool find_int_meta(const FileMeta* meta, const char* key, std::int64_t* out);

// Insert or replace one value.
void set_string_meta(FileMeta& meta, std::string_view key, std::string_view value);
void set_float_meta(FileMeta& meta, std::string_view key, double value);
void set_int_meta(FileMeta& meta, std::string_view key, std::int64_t value);

}  // namespace kxvfs
