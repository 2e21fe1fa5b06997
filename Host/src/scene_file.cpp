#include "scene_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

#include "host/interface.h"
#include "host/object_io.h"
#include "host/text.h"
#include "json_tree.h"
#include "json_values.h"
#include "reference_holder.h"
#include "scene_controllers.h"
#include "scene_ids.h"
#include "scene_materials.h"
#include "scene_objects.h"

namespace uvkhost {
namespace {

using Kind = JsonValue::Kind;

Class_ID material_class(Json v, const JsonPath& path) {
    return named_class(v, path, {{"standard", STANDARD_MTL_CLASS_ID}, {"multi", MULTI_CLASS_ID}});
}

void read_app_data(Json v, const JsonPath& path, Animatable& owner) {
    const std::vector<Json>& items = array(v, path);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const JsonPath itemPath = path.item(i);
        const Fields f(items[i], itemPath, {"owner", "superClass", "sub", "int32", "text", "hex"});
        const Class_ID cid = class_pair(f.need("owner"), f.path("owner"));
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

// The host version: four whole numbers from 0 to 65535 joined by '.', as a version resource holds them.
MSTR version(Json v, const JsonPath& path) {
    const std::string value = text(v, path);
    int parts = 0;
    int digits = 0;
    long number = 0;
    bool ok = true;
    for (char c : value + ".") {
        if (c == '.') {
            ok = ok && digits > 0 && ++parts <= 4;
            digits = 0;
            number = 0;
        } else {
            ok = ok && c >= '0' && c <= '9' && (number = number * 10 + (c - '0')) <= 65535;
            ++digits;
        }
    }
    if (!ok || parts != 4)
        fail(path, "expected four whole numbers from 0 to 65535 joined by '.'");
    return hoststub::from_utf8(value);
}

// Walks the tree with an explicit stack, so the nesting of the file never decides the depth of a recursion.
// Lists are read in the order controllers, maps, materials, objects, nodes, so that a reference names an entry read
// before it; the Skin modifiers' bones and weights and the selection name nodes and come last.
class SceneReader {
public:
    SceneReader(hoststub::Scene& scene, HostSettings& host, const hoststub::PluginManager& classes)
        : scene_(scene), host_(host), classes_(classes) {}

    void read(Json top) {
        const JsonPath root;
        const Fields f(top, root,
                       {"version", "folders", "time", "controllers", "maps", "materials", "objects", "nodes",
                        "selection"});
        if (Json v = f.get("version"))
            host_.version = version(v, f.path("version"));
        host_.folders = f.list("folders", folder);
        if (Json v = f.get("time"))
            read_time(v, f.path("time"));
        for_each(f, "controllers", [this](Json v, const JsonPath& path) {
            read_controller(v, path, ids_, holder_, counts_, classes_);
        });
        for_each(f, "maps", [this](Json v, const JsonPath& path) { read_map(v, path, ids_, counts_, scene_); });
        if (Json list = f.get("materials"))
            push_items(list, f.path("materials"), Item::material, {});
        drain();
        material_depths();
        struct Skin {
            hoststub::SkinModifier* modifier;
            Json value;
            const JsonPath* path;
        };
        std::vector<Skin> skins;
        for_each(f, "objects", [&](Json v, const JsonPath& path) {
            if (hoststub::SkinModifier* skin = read_object(v, path, ids_, scene_))
                skins.push_back({skin, v, &path});
        });
        if (Json list = f.get("nodes")) {
            Place top;
            top.parent = scene_.root();
            push_items(list, f.path("nodes"), Item::node, top);
        }
        drain();
        for (const Skin& skin : skins)
            read_skin(*skin.modifier, skin.value, *skin.path, ids_);
        if (f.get("selection"))
            host_.selection = f.list("selection", [this](Json v, const JsonPath& path) {
                return ids_.find<INode>(v, path, IdKind::node);
            });
    }

private:
    enum class Item { material, node };

    // Where an item goes: under a node, or in a material's slot.
    struct Place {
        INode* parent = nullptr;
        std::uint32_t ancestors = 0;  // the parent's, the scene's root not counted
        std::optional<std::size_t> owner;  // sub-materials: the owner's index in materials_
        int slot = 0;
    };

    struct Pending {
        Item item;
        Json value;
        const JsonPath* path;
        Place place;
    };

    // A material read, for the depth of what it holds once its sub-materials are read too.
    struct MaterialRead {
        Mtl* material;
        const JsonPath* path;
        std::uint32_t depth;  // of the entries it names, then of its sub-materials too
        std::optional<std::size_t> owner;
    };

    // Reads each item of an optional top-level list; the item's path stays alive while the reader lives.
    template <class Read>
    void for_each(const Fields& f, std::string_view field, Read read) {
        Json list = f.get(field);
        if (!list)
            return;
        const JsonPath* listPath = &paths_.emplace_back(f.path(field));
        const std::vector<Json>& items = array(list, *listPath);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const JsonPath* path = &paths_.emplace_back(listPath->item(i));
            read(items[i], *path);
        }
    }

    // Plug-ins run the scripts of their configuration folder with the full library: only the host's own
    // setting (the command line) chooses it, never the file being opened.
    static std::pair<int, MSTR> folder(Json v, const JsonPath& path) {
        const Fields f(v, path, {"id", "path"});
        const int id = int(whole(f.need("id"), f.path("id"), 0, INT32_MAX));
        if (id == APP_PLUGCFG_DIR)
            fail(f.path("id"), "the plug-in configuration folder is the host's setting, not the scene's");
        return {id, hoststub::from_utf8(text(f.need("path"), f.path("path")))};
    }

    void read_time(Json v, const JsonPath& path) {
        const Fields f(v, path, {"ticksPerFrame", "current"});
        if (Json ticks = f.get("ticksPerFrame"))
            host_.ticksPerFrame = int(whole(ticks, f.path("ticksPerFrame"), 1, TICKS_PER_SECOND));
        if (Json current = f.get("current"))
            host_.time = TimeValue(whole(current, f.path("current"), INT32_MIN + 1, INT32_MAX - 1));
    }

    // Queues the items of a list so that they are read in order, each with everything under it before the next.
    void push_items(Json list, const JsonPath& listPath, Item item, Place place) {
        const std::vector<Json>& items = array(list, listPath);
        const JsonPath* held = &paths_.emplace_back(listPath);
        const std::size_t first = pending_.size();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (place.owner && items[i]->kind == Kind::null) {
                materials_[*place.owner].material->SetSubMtl(int(i), nullptr);  // an empty slot
                continue;
            }
            place.slot = int(i);
            pending_.push_back({item, items[i], &paths_.emplace_back(held->item(i)), place});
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
        const Fields f(item.value, *item.path,
                       {"name", "class", "subMaterials", "appData", "subTexmaps", "paramBlocks", "custAttribs",
                        "twoSided", "ambient", "diffuse", "specularLevel", "glossiness", "selfIllum"});
        const MSTR name = hoststub::from_utf8(text(f.need("name"), f.path("name")));
        if (materialsByName_.count(name))
            fail(f.path("name"), "a material of this name exists already");
        const Class_ID cid = f.get("class") ? material_class(f.get("class"), f.path("class")) : STANDARD_MTL_CLASS_ID;
        Mtl* m = scene_.create_material(name, cid);
        materialsByName_.emplace(name, m);
        if (item.place.owner)
            materials_[*item.place.owner].material->SetSubMtl(item.place.slot, m);
        read_standard(f, *m);
        read_mtl_base(f, *m, ids_, counts_);
        if (Json data = f.get("appData"))
            read_app_data(data, f.path("appData"), *m);
        materials_.push_back({m, item.path, ids_.entry_depth(*item.path), item.place.owner});
        if (Json subs = f.get("subMaterials")) {
            Place slots;
            slots.owner = materials_.size() - 1;
            push_items(subs, f.path("subMaterials"), Item::material, slots);
        }
    }

    // Sub-materials come after their owner, so from the last material read to the first each material's depth is
    // whole before its owner's takes it up.
    void material_depths() {
        for (auto read = materials_.rbegin(); read != materials_.rend(); ++read) {
            SceneIds::bounded_depth(read->depth, *read->path);
            if (read->owner) {
                std::uint32_t& owner = materials_[*read->owner].depth;
                owner = std::max(owner, read->depth + 1);
            }
            materialDepths_.emplace(read->material, read->depth);
        }
    }

    void node(const Pending& item) {
        const Fields f(item.value, *item.path,
                       {"name", "id", "transform", "controller", "visibility", "objectOffset", "hidden", "userProps",
                        "wireColor", "material", "object", "groupHead", "target", "custAttribs", "appData",
                        "children"});
        INode* parent = item.place.parent;
        const MSTR name = hoststub::from_utf8(text(f.need("name"), f.path("name")));
        if (f.get("transform") && f.get("controller"))
            fail(f.path("controller"), "a node has a transform or a controller, not both");
        Control* tm = f.get("controller")
                          ? ids_.find_controller(f.get("controller"), f.path("controller"), CTRL_MATRIX3_CLASS_ID)
                          : nullptr;
        Control* visibility = f.get("visibility")
                                  ? ids_.find_controller(f.get("visibility"), f.path("visibility"), CTRL_FLOAT_CLASS_ID)
                                  : nullptr;
        Object* object = f.get("object") ? ids_.find<Object>(f.get("object"), f.path("object"), IdKind::object)
                                         : nullptr;
        INode* n = scene_.create_node(name, parent);
        Place under;
        under.parent = n;
        under.ancestors = item.place.ancestors + 1;
        if (tm) {
            counts_.use(tm, f.path("controller"));
            n->ReplaceReference(0, tm);  // as a saved scene restores it: the controller keeps its own keys
        } else if (Json transform = f.get("transform")) {
            n->SetNodeTM(0, matrix(transform, f.path("transform")) * parent->GetNodeTM(0));
        }
        if (visibility) {
            n->SetVisController(visibility);
            counts_.use(visibility, f.path("visibility"));
        }
        n->SetObjectRef(object);
        if (Json offset = f.get("objectOffset"))
            n->SetObjectOffset(matrix(offset, f.path("objectOffset")));
        if (Json hidden = f.get("hidden"))
            n->Hide(boolean(hidden, f.path("hidden")));
        if (Json head = f.get("groupHead"))
            n->SetGroupHead(boolean(head, f.path("groupHead")));
        if (Json target = f.get("target"))
            n->SetIsTarget(boolean(target, f.path("target")));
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
            ids_.hold(materialDepths_.at(found->second));
        }
        hoststub::restore_references(n, {}, read_cust_attribs(f, ids_, &counts_));
        if (Json data = f.get("appData"))
            read_app_data(data, f.path("appData"), *n);
        const std::uint32_t depth = ids_.entry_depth(*item.path, item.place.ancestors);
        if (Json id = f.get("id"))
            ids_.define(id, f.path("id"), IdKind::node, n, depth);
        if (Json children = f.get("children"))
            push_items(children, f.path("children"), Item::node, under);
    }

    hoststub::Scene& scene_;
    HostSettings& host_;
    const hoststub::PluginManager& classes_;
    SceneIds ids_;
    ReferenceHolder holder_;
    EvaluationCounts counts_;
    std::vector<Pending> pending_;
    std::vector<MaterialRead> materials_;
    absl::flat_hash_map<Mtl*, std::uint32_t> materialDepths_;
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

SceneFile read_tree(const JsonTree& tree, const hoststub::PluginManager& classes) {
    SceneFile file{std::make_unique<hoststub::Scene>(), {}};
    SceneReader(*file.scene, file.host, classes).read(&tree.root());
    return file;
}

}  // namespace

SceneFile parse_scene(std::string_view json, const hoststub::PluginManager& classes) {
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (json.substr(0, byteOrderMark.size()) == byteOrderMark)
        json.remove_prefix(byteOrderMark.size());
    return read_tree(JsonTree(json), classes);
}

SceneFile parse_scene(std::string_view json) {
    const hoststub::PluginManager none;
    return parse_scene(json, none);
}

SceneFile read_scene_file(const std::string& path, const hoststub::PluginManager& classes) {
    const OpenFile file(path);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        cannot_read();
    if (S_ISDIR(info.st_mode))
        throw SceneFileError("is a folder, not a scene file");
    if (!S_ISREG(info.st_mode))
        throw SceneFileError("is not a regular file");
    if (const std::unique_ptr<JsonTree> tree = JsonTree::read_plain(file.fd))
        return read_tree(*tree, classes);
    if (::lseek(file.fd, 0, SEEK_SET) != 0)
        cannot_read();
    std::string content;
    content.reserve(std::size_t(info.st_size));  // growing by doubling would copy a large scene again and again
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
    return parse_scene(content, classes);
}

void show_scene(SceneFile file) {
    hoststub::set_scene(std::move(file.scene));
    const HostSettings& host = file.host;
    if (host.version)
        hoststub::set_host_version(*host.version);
    for (const auto& [id, path] : host.folders)
        hoststub::set_dir(id, path);
    if (host.ticksPerFrame)
        SetTicksPerFrame(*host.ticksPerFrame);
    if (host.time)
        GetCOREInterface()->SetTime(*host.time);
    if (host.selection)
        hoststub::set_selection(*host.selection);
}

}  // namespace uvkhost
