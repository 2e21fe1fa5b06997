// Reading a scene file's JSON values into host values. Each reader checks the kind and range of its value and
// throws SceneFileError naming the JSON path of the fault.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/math.h"
#include "json_path.h"
#include "json_tree.h"

namespace uvkhost {

using Json = const JsonValue*;

[[noreturn]] void fail(const JsonPath& path, const std::string& message);

// An object's fields by name, each checked against the allowed names and met once.
class Fields {
public:
    Fields(Json value, const JsonPath& path, std::initializer_list<std::string_view> allowed);

    // Null when the field is absent.
    Json get(std::string_view key) const;
    Json need(std::string_view key) const;
    // The items of an optional array field, each read by `read(item, path)`; empty when the field is absent.
    template <class Read>
    auto list(std::string_view key, Read read) const;
    JsonPath path(std::string_view key) const { return path_.field(key); }
    const JsonPath& path() const { return path_; }

private:
    const JsonPath& path_;
    // Names point into the tree. A list: each name is one of the allowed few and met once.
    std::vector<std::pair<std::string_view, Json>> fields_;
};

// The string as the tree holds it.
const std::string& text(Json v, const JsonPath& path);
bool boolean(Json v, const JsonPath& path);
// A finite number that a float holds.
float number(Json v, const JsonPath& path);
// A whole number in [lo, hi], written as a JSON integer or as a "0x..." string.
long long whole(Json v, const JsonPath& path, long long lo, long long hi);
const std::vector<Json>& array(Json v, const JsonPath& path);
// The items of a mesh list the parser read whole (json_bulk.h), or null when `v` holds generic values. The caller
// takes them, so each list is read once.
template <class T>
std::vector<T>* bulk_items(Json v) {
    return v->bulk ? std::get_if<std::vector<T>>(&v->bulk->items) : nullptr;
}
const std::vector<Json>& array_of(Json v, const JsonPath& path, std::size_t count);

// Calls `read(item, path)` for each item of the array at `v`.
template <class Read>
void for_each_item(Json v, const JsonPath& path, Read read) {
    const std::vector<Json>& items = array(v, path);
    for (std::size_t i = 0; i < items.size(); ++i)
        read(items[i], path.item(i));
}

// The items of the array at `v`, each read by `read(item, path)`.
template <class Read>
auto list_of(Json v, const JsonPath& path, Read read) {
    std::vector<decltype(read(v, path))> out;
    out.reserve(array(v, path).size());
    for_each_item(v, path, [&](Json item, const JsonPath& itemPath) { out.push_back(read(item, itemPath)); });
    return out;
}

template <class Read>
auto Fields::list(std::string_view key, Read read) const {
    Json v = get(key);
    return v ? list_of(v, path(key), read) : decltype(list_of(v, path(key), read))();
}
Point3 point(Json v, const JsonPath& path);
// Four rows of three numbers, read whole or as generic values.
Matrix3 matrix(Json v, const JsonPath& path);
// `[a, b]`.
Class_ID class_pair(Json v, const JsonPath& path);
// `[a, b]` or one of the names.
Class_ID named_class(Json v, const JsonPath& path, std::initializer_list<std::pair<const char*, Class_ID>> names);
std::vector<BYTE> hex_bytes(const std::string& hex, const JsonPath& path);

}  // namespace uvkhost
