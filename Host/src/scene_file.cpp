#include "scene_file.h"

#include <yajl/yajl_tree.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "host/text.h"

namespace uvkhost {
namespace {

[[noreturn]] void fail(const std::string& path, const std::string& message) {
    throw SceneFileError(path + ": " + message);
}

std::string at(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

// An object's fields by name, each checked against the allowed names and met once.
class Fields {
public:
    Fields(yajl_val value, const std::string& path, std::initializer_list<const char*> allowed) : path_(path) {
        if (!YAJL_IS_OBJECT(value))
            fail(path, "expected an object");
        for (std::size_t i = 0; i < value->u.object.len; ++i) {
            const std::string key = value->u.object.keys[i];
            bool known = false;
            for (const char* name : allowed)
                known = known || key == name;
            if (!known)
                fail(path + "." + key, "unknown field");
            if (!fields_.emplace(key, value->u.object.values[i]).second)
                fail(path + "." + key, "field given twice");
        }
    }

    // Null when the field is absent.
    yajl_val get(const char* key) const {
        auto it = fields_.find(key);
        return it == fields_.end() ? nullptr : it->second;
    }
    yajl_val need(const char* key) const {
        yajl_val v = get(key);
        if (!v)
            fail(path_, std::string("missing field \"") + key + "\"");
        return v;
    }
    std::string path(const char* key) const { return path_ + "." + key; }

private:
    std::string path_;
    std::map<std::string, yajl_val> fields_;
};

std::string text(yajl_val v, const std::string& path) {
    if (!YAJL_IS_STRING(v))
        fail(path, "expected a string");
    return v->u.string;
}

bool boolean(yajl_val v, const std::string& path) {
    if (!YAJL_IS_TRUE(v) && !YAJL_IS_FALSE(v))
        fail(path, "expected true or false");
    return YAJL_IS_TRUE(v);
}

float number(yajl_val v, const std::string& path) {
    if (!YAJL_IS_DOUBLE(v) || !std::isfinite(v->u.number.d) ||
        std::fabs(v->u.number.d) > std::numeric_limits<float>::max())
        fail(path, "expected a number");
    return float(v->u.number.d);
}

int hex_digit(char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

// A whole number in [lo, hi], written as a JSON integer or as a "0x..." string.
long long whole(yajl_val v, const std::string& path, long long lo, long long hi) {
    long long n = 0;
    bool ok = false;
    if (YAJL_IS_INTEGER(v)) {
        n = v->u.number.i;
        ok = true;
    } else if (YAJL_IS_STRING(v)) {
        const std::string s = v->u.string;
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

const yajl_val* array(yajl_val v, const std::string& path, std::size_t& count) {
    if (!YAJL_IS_ARRAY(v))
        fail(path, "expected an array");
    count = v->u.array.len;
    return v->u.array.values;
}

const yajl_val* array_of(yajl_val v, const std::string& path, std::size_t count) {
    std::size_t n = 0;
    const yajl_val* items = array(v, path, n);
    if (n != count)
        fail(path, "expected an array of " + std::to_string(count));
    return items;
}

Point3 point(yajl_val v, const std::string& path) {
    const yajl_val* items = array_of(v, path, 3);
    return Point3(number(items[0], at(path, 0)), number(items[1], at(path, 1)), number(items[2], at(path, 2)));
}

Matrix3 matrix(yajl_val v, const std::string& path) {
    const yajl_val* rows = array_of(v, path, 4);
    return Matrix3(point(rows[0], at(path, 0)), point(rows[1], at(path, 1)), point(rows[2], at(path, 2)),
                   point(rows[3], at(path, 3)));
}

Class_ID class_id(yajl_val v, const std::string& path) {
    if (YAJL_IS_STRING(v)) {
        const std::string name = v->u.string;
        if (name == "standard")
            return STANDARD_MTL_CLASS_ID;
        if (name == "multi")
            return MULTI_CLASS_ID;
        fail(path, "expected \"standard\", \"multi\" or two numbers");
    }
    const yajl_val* parts = array_of(v, path, 2);
    return Class_ID(ULONG(whole(parts[0], at(path, 0), 0, 0xFFFFFFFF)),
                    ULONG(whole(parts[1], at(path, 1), 0, 0xFFFFFFFF)));
}

std::vector<BYTE> hex_bytes(const std::string& hex, const std::string& path) {
    if (hex.size() % 2)
        fail(path, "expected pairs of hexadecimal digits");
    std::vector<BYTE> out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            fail(path, "expected pairs of hexadecimal digits");
        out.push_back(BYTE(hi * 16 + lo));
    }
    return out;
}

void read_app_data(yajl_val v, const std::string& path, Animatable& owner) {
    std::size_t count = 0;
    const yajl_val* items = array(v, path, count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string itemPath = at(path, i);
        const Fields f(items[i], itemPath, {"owner", "superClass", "sub", "int32", "text", "hex"});
        const Class_ID cid = class_id(f.need("owner"), f.path("owner"));
        const auto sid = SClass_ID(whole(f.need("superClass"), f.path("superClass"), 0, 0xFFFFFFFF));
        const auto sub = DWORD(whole(f.need("sub"), f.path("sub"), 0, 0xFFFFFFFF));
        const int kinds = (f.get("int32") != nullptr) + (f.get("text") != nullptr) + (f.get("hex") != nullptr);
        if (kinds != 1)
            fail(itemPath, "expected exactly one of \"int32\", \"text\" and \"hex\"");
        std::vector<BYTE> bytes;
        if (yajl_val n = f.get("int32")) {
            const auto value = std::uint32_t(std::int32_t(whole(n, f.path("int32"), INT32_MIN, INT32_MAX)));
            for (int b = 0; b < 4; ++b)
                bytes.push_back(BYTE(value >> (8 * b)));  // little-endian, as the host stores it
        } else if (yajl_val t = f.get("text")) {
            const std::string s = text(t, f.path("text"));
            bytes.assign(s.begin(), s.end());
            bytes.push_back(0);
        } else {
            bytes = hex_bytes(text(f.get("hex"), f.path("hex")), f.path("hex"));
        }
        owner.AddAppDataChunk(cid, sid, sub, DWORD(bytes.size()), bytes.data());
    }
}

class SceneReader {
public:
    explicit SceneReader(hoststub::Scene& scene) : scene_(scene) {}

    void read(yajl_val top) {
        const Fields f(top, "$", {"materials", "nodes"});
        if (yajl_val list = f.get("materials")) {
            std::size_t count = 0;
            const yajl_val* items = array(list, f.path("materials"), count);
            for (std::size_t i = 0; i < count; ++i)
                material(items[i], at(f.path("materials"), i));
        }
        if (yajl_val list = f.get("nodes")) {
            std::size_t count = 0;
            const yajl_val* items = array(list, f.path("nodes"), count);
            for (std::size_t i = 0; i < count; ++i)
                node(items[i], at(f.path("nodes"), i), scene_.root());
        }
    }

private:
    Mtl* material(yajl_val v, const std::string& path) {
        const Fields f(v, path, {"name", "class", "subMaterials", "appData"});
        const MSTR name = hoststub::from_utf8(text(f.need("name"), f.path("name")));
        if (scene_.find_material(name))
            fail(f.path("name"), "a material of this name exists already");
        const Class_ID cid = f.get("class") ? class_id(f.get("class"), f.path("class")) : STANDARD_MTL_CLASS_ID;
        Mtl* m = scene_.create_material(name, cid);
        if (yajl_val subs = f.get("subMaterials")) {
            std::size_t count = 0;
            const yajl_val* items = array(subs, f.path("subMaterials"), count);
            for (std::size_t i = 0; i < count; ++i) {
                m->SetSubMtl(int(i),
                             YAJL_IS_NULL(items[i]) ? nullptr : material(items[i], at(f.path("subMaterials"), i)));
            }
        }
        if (yajl_val data = f.get("appData"))
            read_app_data(data, f.path("appData"), *m);
        return m;
    }

    void node(yajl_val v, const std::string& path, INode* parent) {
        const Fields f(v, path,
                       {"name", "transform", "objectOffset", "hidden", "userProps", "wireColor", "material", "appData",
                        "children"});
        INode* n = scene_.create_node(hoststub::from_utf8(text(f.need("name"), f.path("name"))), parent);
        const Matrix3 local = f.get("transform") ? matrix(f.get("transform"), f.path("transform")) : Matrix3();
        n->SetNodeTM(0, local * parent->GetNodeTM(0));
        if (yajl_val offset = f.get("objectOffset"))
            n->SetObjectOffset(matrix(offset, f.path("objectOffset")));
        if (yajl_val hidden = f.get("hidden"))
            n->Hide(boolean(hidden, f.path("hidden")));
        if (yajl_val props = f.get("userProps"))
            n->SetUserPropBuffer(hoststub::from_utf8(text(props, f.path("userProps"))));
        if (yajl_val colour = f.get("wireColor")) {
            const yajl_val* rgb = array_of(colour, f.path("wireColor"), 3);
            DWORD value = 0;
            for (int c = 0; c < 3; ++c)
                value |= DWORD(whole(rgb[c], at(f.path("wireColor"), c), 0, 255)) << (8 * c);
            n->SetWireColor(value);
        }
        if (yajl_val mtl = f.get("material")) {
            Mtl* m = scene_.find_material(hoststub::from_utf8(text(mtl, f.path("material"))));
            if (!m)
                fail(f.path("material"), "no material of this name");
            n->SetMtl(m);
        }
        if (yajl_val data = f.get("appData"))
            read_app_data(data, f.path("appData"), *n);
        if (yajl_val children = f.get("children")) {
            std::size_t count = 0;
            const yajl_val* items = array(children, f.path("children"), count);
            for (std::size_t i = 0; i < count; ++i)
                node(items[i], at(f.path("children"), i), n);
        }
    }

    hoststub::Scene& scene_;
};

}  // namespace

std::unique_ptr<hoststub::Scene> parse_scene(std::string_view json) {
    if (json.find('\0') != std::string_view::npos)
        fail("$", "not valid JSON: a NUL byte in the text");
    const std::string input(json);  // yajl wants a NUL-terminated text
    char error[1024] = "";
    std::unique_ptr<yajl_val_s, decltype(&yajl_tree_free)> tree(yajl_tree_parse(input.c_str(), error, sizeof error),
                                                                &yajl_tree_free);
    if (!tree) {
        std::string why = error;
        while (!why.empty() && (why.back() == '\n' || why.back() == ' '))
            why.pop_back();
        fail("$", "not valid JSON: " + why);
    }
    auto scene = std::make_unique<hoststub::Scene>();
    SceneReader(*scene).read(tree.get());
    return scene;
}

std::unique_ptr<hoststub::Scene> read_scene_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw SceneFileError(path + ": cannot read the scene file");
    std::ostringstream content;
    content << file.rdbuf();
    if (!file.good() && !file.eof())
        throw SceneFileError(path + ": cannot read the scene file");
    return parse_scene(content.str());
}

}  // namespace uvkhost
