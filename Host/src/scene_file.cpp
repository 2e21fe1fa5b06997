#include "scene_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "host/text.h"
#include "json_path.h"
#include "json_tree.h"

namespace uvkhost {
namespace {

using Json = const JsonValue*;
using Kind = JsonValue::Kind;

[[noreturn]] void fail(const JsonPath& path, const std::string& message) {
    throw SceneFileError(path.text() + ": " + message);
}

// A JSON number as a T: the whole text read, the value in range.
template <typename T>
bool parses_fully(const std::string& text, T& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// An object's fields by name, each checked against the allowed names and met once.
class Fields {
public:
    Fields(Json value, const JsonPath& path, std::initializer_list<std::string_view> allowed) : path_(path) {
        if (value->kind != Kind::object)
            fail(path, "expected an object");
        for (std::size_t i = 0; i < value->keys.size(); ++i) {
            const std::string_view key = value->keys[i];
            if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
                fail(path.field(key), "unknown field");
            if (!fields_.emplace(key, value->items[i]).second)
                fail(path.field(key), "field given twice");
        }
    }

    // Null when the field is absent.
    Json get(std::string_view key) const {
        auto it = fields_.find(key);
        return it == fields_.end() ? nullptr : it->second;
    }
    Json need(std::string_view key) const {
        Json v = get(key);
        if (!v)
            fail(path_, "missing field \"" + std::string(key) + "\"");
        return v;
    }
    JsonPath path(std::string_view key) const { return path_.field(key); }

private:
    const JsonPath& path_;
    std::map<std::string_view, Json> fields_;  // names point into the tree
};

std::string text(Json v, const JsonPath& path) {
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
    double d = 0;
    if (v->kind != Kind::number || !parses_fully(v->text, d) || !std::isfinite(d) ||
        std::fabs(d) > std::numeric_limits<float>::max())
        fail(path, "expected a number");
    return float(d);
}

int hex_digit(char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

// A whole number in [lo, hi], written as a JSON integer or as a "0x..." string.
long long whole(Json v, const JsonPath& path, long long lo, long long hi) {
    long long n = 0;
    bool ok = false;
    if (v->kind == Kind::number) {
        ok = parses_fully(v->text, n);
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
    const std::vector<Json>& rows = array_of(v, path, 4);
    return Matrix3(point(rows[0], path.item(0)), point(rows[1], path.item(1)), point(rows[2], path.item(2)),
                   point(rows[3], path.item(3)));
}

Class_ID class_id(Json v, const JsonPath& path) {
    if (v->kind == Kind::string) {
        const std::string& name = v->text;
        if (name == "standard")
            return STANDARD_MTL_CLASS_ID;
        if (name == "multi")
            return MULTI_CLASS_ID;
        fail(path, "expected \"standard\", \"multi\" or two numbers");
    }
    const std::vector<Json>& parts = array_of(v, path, 2);
    return Class_ID(ULONG(whole(parts[0], path.item(0), 0, 0xFFFFFFFF)),
                    ULONG(whole(parts[1], path.item(1), 0, 0xFFFFFFFF)));
}

std::vector<BYTE> hex_bytes(const std::string& hex, const JsonPath& path) {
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

void read_app_data(Json v, const JsonPath& path, Animatable& owner) {
    const std::vector<Json>& items = array(v, path);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const JsonPath itemPath = path.item(i);
        const Fields f(items[i], itemPath, {"owner", "superClass", "sub", "int32", "text", "hex"});
        const Class_ID cid = class_id(f.need("owner"), f.path("owner"));
        const auto sid = SClass_ID(whole(f.need("superClass"), f.path("superClass"), 0, 0xFFFFFFFF));
        const auto sub = DWORD(whole(f.need("sub"), f.path("sub"), 0, 0xFFFFFFFF));
        const int kinds = (f.get("int32") != nullptr) + (f.get("text") != nullptr) + (f.get("hex") != nullptr);
        if (kinds != 1)
            fail(itemPath, "expected exactly one of \"int32\", \"text\" and \"hex\"");
        std::vector<BYTE> bytes;
        if (Json n = f.get("int32")) {
            const auto value = std::uint32_t(std::int32_t(whole(n, f.path("int32"), INT32_MIN, INT32_MAX)));
            for (int b = 0; b < 4; ++b)
                bytes.push_back(BYTE(value >> (8 * b)));  // little-endian, as the host stores it
        } else if (Json t = f.get("text")) {
            const std::string s = text(t, f.path("text"));
            bytes.assign(s.begin(), s.end());
            bytes.push_back(0);
        } else {
            bytes = hex_bytes(text(f.get("hex"), f.path("hex")), f.path("hex"));
        }
        owner.AddAppDataChunk(cid, sid, sub, DWORD(bytes.size()), bytes.data());
    }
}

// Walks the tree with an explicit stack, so the nesting of the file never decides the depth of a recursion.
class SceneReader {
public:
    explicit SceneReader(hoststub::Scene& scene) : scene_(scene) {}

    void read(Json top) {
        const JsonPath root;
        const Fields f(top, root, {"materials", "nodes"});
        if (Json list = f.get("materials"))
            push_items(list, f.path("materials"), Item::material, nullptr, nullptr);
        drain();
        if (Json list = f.get("nodes"))
            push_items(list, f.path("nodes"), Item::node, scene_.root(), nullptr);
        drain();
    }

private:
    enum class Item { material, node };

    struct Pending {
        Item item;
        Json value;
        const JsonPath* path;
        INode* parent;  // nodes
        Mtl* owner;     // sub-materials: the material whose slot `slot` this one fills
        int slot;
    };

    // Queues the items of a list so that they are read in order, each with everything under it before the next.
    void push_items(Json list, const JsonPath& listPath, Item item, INode* parent, Mtl* owner) {
        const std::vector<Json>& items = array(list, listPath);
        const JsonPath* held = &paths_.emplace_back(listPath);
        const std::size_t first = pending_.size();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (owner && items[i]->kind == Kind::null) {
                owner->SetSubMtl(int(i), nullptr);  // an empty slot
                continue;
            }
            pending_.push_back({item, items[i], &paths_.emplace_back(held->item(i)), parent, owner, int(i)});
        }
        std::reverse(pending_.begin() + std::ptrdiff_t(first), pending_.end());
    }

    void drain() {
        while (!pending_.empty()) {
            const Pending next = pending_.back();
            pending_.pop_back();
            if (next.item == Item::material)
                material(next);
            else
                node(next);
        }
    }

    void material(const Pending& item) {
        const Fields f(item.value, *item.path, {"name", "class", "subMaterials", "appData"});
        const MSTR name = hoststub::from_utf8(text(f.need("name"), f.path("name")));
        if (materialsByName_.count(name))
            fail(f.path("name"), "a material of this name exists already");
        const Class_ID cid = f.get("class") ? class_id(f.get("class"), f.path("class")) : STANDARD_MTL_CLASS_ID;
        Mtl* m = scene_.create_material(name, cid);
        materialsByName_.emplace(name, m);
        if (item.owner)
            item.owner->SetSubMtl(item.slot, m);
        if (Json data = f.get("appData"))
            read_app_data(data, f.path("appData"), *m);
        if (Json subs = f.get("subMaterials"))
            push_items(subs, f.path("subMaterials"), Item::material, nullptr, m);
    }

    void node(const Pending& item) {
        const Fields f(item.value, *item.path,
                       {"name", "transform", "objectOffset", "hidden", "userProps", "wireColor", "material", "appData",
                        "children"});
        INode* parent = item.parent;
        INode* n = scene_.create_node(hoststub::from_utf8(text(f.need("name"), f.path("name"))), parent);
        const Matrix3 local = f.get("transform") ? matrix(f.get("transform"), f.path("transform")) : Matrix3();
        n->SetNodeTM(0, local * parent->GetNodeTM(0));
        if (Json offset = f.get("objectOffset"))
            n->SetObjectOffset(matrix(offset, f.path("objectOffset")));
        if (Json hidden = f.get("hidden"))
            n->Hide(boolean(hidden, f.path("hidden")));
        if (Json props = f.get("userProps"))
            n->SetUserPropBuffer(hoststub::from_utf8(text(props, f.path("userProps"))));
        if (Json colour = f.get("wireColor")) {
            const JsonPath colourPath = f.path("wireColor");
            const std::vector<Json>& rgb = array_of(colour, colourPath, 3);
            DWORD value = 0;
            for (int c = 0; c < 3; ++c)
                value |= DWORD(whole(rgb[c], colourPath.item(c), 0, 255)) << (8 * c);
            n->SetWireColor(value);
        }
        if (Json mtl = f.get("material")) {
            const auto found = materialsByName_.find(hoststub::from_utf8(text(mtl, f.path("material"))));
            if (found == materialsByName_.end())
                fail(f.path("material"), "no material of this name");
            n->SetMtl(found->second);
        }
        if (Json data = f.get("appData"))
            read_app_data(data, f.path("appData"), *n);
        if (Json children = f.get("children"))
            push_items(children, f.path("children"), Item::node, n, nullptr);
    }

    hoststub::Scene& scene_;
    std::vector<Pending> pending_;
    std::deque<JsonPath> paths_;  // steps of queued items stay where they are while the queue grows
    std::unordered_map<MSTR, Mtl*> materialsByName_;
};

[[noreturn]] void cannot_read() {
    throw SceneFileError(std::string("cannot read the scene file: ") + std::strerror(errno));
}

struct OpenFile {
    explicit OpenFile(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
        if (fd < 0)
            cannot_read();
    }
    ~OpenFile() { ::close(fd); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    const int fd;
};

}  // namespace

std::unique_ptr<hoststub::Scene> parse_scene(std::string_view json) {
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (json.substr(0, byteOrderMark.size()) == byteOrderMark)
        json.remove_prefix(byteOrderMark.size());
    const JsonTree tree(json);
    auto scene = std::make_unique<hoststub::Scene>();
    SceneReader(*scene).read(&tree.root());
    return scene;
}

std::unique_ptr<hoststub::Scene> read_scene_file(const std::string& path) {
    const OpenFile file(path);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        cannot_read();
    if (S_ISDIR(info.st_mode))
        throw SceneFileError("is a folder, not a scene file");
    if (!S_ISREG(info.st_mode))
        throw SceneFileError("is not a regular file");
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            cannot_read();
        content.append(buffer, std::size_t(n));
    }
    return parse_scene(content);
}

}  // namespace uvkhost
