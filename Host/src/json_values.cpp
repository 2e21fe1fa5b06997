#include "json_values.h"

#include <algorithm>
#include <stdexcept>

#include "json_number.h"
#include "scene_file.h"

namespace uvkhost {
namespace {

using Kind = JsonValue::Kind;

int hex_digit(char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

}  // namespace

void fail(const JsonPath& path, const std::string& message) { throw SceneFileError(path.text() + ": " + message); }

Fields::Fields(Json value, const JsonPath& path, std::initializer_list<std::string_view> allowed) : path_(path) {
    if (value->kind != Kind::object)
        fail(path, "expected an object");
    fields_.reserve(std::min(value->keys.size(), allowed.size()));
    for (std::size_t i = 0; i < value->keys.size(); ++i) {
        const std::string_view key = value->keys[i];
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
            fail(path.field(key), "unknown field");
        if (get(key))
            fail(path.field(key), "field given twice");
        fields_.emplace_back(key, value->items[i]);
    }
}

Json Fields::get(std::string_view key) const {
    for (const auto& [name, field] : fields_)
        if (name == key)
            return field;
    return nullptr;
}

Json Fields::need(std::string_view key) const {
    Json v = get(key);
    if (!v)
        fail(path_, "missing field \"" + std::string(key) + "\"");
    return v;
}

const std::string& text(Json v, const JsonPath& path) {
    if (v->kind != Kind::string)
        fail(path, "expected a string");
    return v->text;
}

bool boolean(Json v, const JsonPath& path) {
    if (v->kind != Kind::boolean)
        fail(path, "expected true or false");
    return v->truth;
}

float number(Json v, const JsonPath& path) {
    float out = 0;
    if (v->kind != Kind::number || !float_from(v->text, out))
        fail(path, "expected a number");
    return out;
}

long long whole(Json v, const JsonPath& path, long long lo, long long hi) {
    long long n = 0;
    bool ok = false;
    if (v->kind == Kind::number) {
        ok = whole_from(v->text, lo, hi, n);
    } else if (v->kind == Kind::string) {
        const std::string& s = v->text;
        ok = s.size() > 2 && s.size() <= 10 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
        for (std::size_t i = 2; ok && i < s.size(); ++i) {
            const int d = hex_digit(s[i]);
            ok = d >= 0;
            n = n * 16 + d;
        }
    }
    if (!ok || n < lo || n > hi)
        fail(path, "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return n;
}

const std::vector<Json>& array(Json v, const JsonPath& path) {
    if (v->kind != Kind::array)
        fail(path, "expected an array");
    if (v->bulk)
        throw std::logic_error(path.text() + ": a mesh list read as generic values");
    return v->items;
}

const std::vector<Json>& array_of(Json v, const JsonPath& path, std::size_t count) {
    const std::vector<Json>& items = array(v, path);
    if (items.size() != count)
        fail(path, "expected an array of " + std::to_string(count));
    return items;
}

Point3 point(Json v, const JsonPath& path) {
    const std::vector<Json>& items = array_of(v, path, 3);
    return Point3(number(items[0], path.item(0)), number(items[1], path.item(1)), number(items[2], path.item(2)));
}

Matrix3 matrix(Json v, const JsonPath& path) {
    if (const std::vector<Point3>* read = bulk_items<Point3>(v)) {
        if (read->size() != 4)
            fail(path, "expected an array of 4");
        return Matrix3((*read)[0], (*read)[1], (*read)[2], (*read)[3]);
    }
    const std::vector<Json>& rows = array_of(v, path, 4);
    return Matrix3(point(rows[0], path.item(0)), point(rows[1], path.item(1)), point(rows[2], path.item(2)),
                   point(rows[3], path.item(3)));
}

Class_ID class_pair(Json v, const JsonPath& path) {
    const std::vector<Json>& parts = array_of(v, path, 2);
    return Class_ID(ULONG(whole(parts[0], path.item(0), 0, 0xFFFFFFFF)),
                    ULONG(whole(parts[1], path.item(1), 0, 0xFFFFFFFF)));
}

Class_ID named_class(Json v, const JsonPath& path, std::initializer_list<std::pair<const char*, Class_ID>> names) {
    if (v->kind != Kind::string)
        return class_pair(v, path);
    std::string expected;
    for (const auto& [name, cid] : names) {
        if (v->text == name)
            return cid;
        expected += (expected.empty() ? "\"" : ", \"") + std::string(name) + "\"";
    }
    fail(path, "expected " + expected + " or two numbers");
}

std::vector<BYTE> hex_bytes(const std::string& hex, const JsonPath& path) {
    if (hex.size() % 2)
        fail(path, "expected pairs of hexadecimal digits");
    std::vector<BYTE> out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            fail(path, "expected pairs of hexadecimal digits");
        out.push_back(BYTE(hi * 16 + lo));
    }
    return out;
}

}  // namespace uvkhost
