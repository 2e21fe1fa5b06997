// The ids of a scene file: controllers, maps, objects, modifiers and nodes share one name space, each id is
// defined once, and a reference names an id of the right kind defined before it. Each entry also keeps how deep the
// entries it holds nest: walks of the host and of the plug-ins (evaluation, letting go, export) follow each link by
// recursion, so the file may not nest them deeper than it may nest its own text.
#pragma once

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "host/control.h"
#include "json_values.h"

namespace uvkhost {

enum class IdKind { controller, map, object, modifier, node };

class SceneIds {
public:
    // As deep as the file's text may nest. Evaluating, exporting and letting go of a chain this deep fits an 8 MiB
    // stack, under the address sanitizer too.
    static constexpr std::uint32_t depth_bound = 10'000;

    // Reads the id text at `v` and gives it to `thing`, `depth` levels deep (entry_depth); an id defined before is
    // a fault.
    void define(Json v, const JsonPath& path, IdKind kind, Animatable* thing, std::uint32_t depth);
    // Notes an entry held that has no id (a node's material), `depth` levels deep.
    void hold(std::uint32_t depth) const { deepest_ = std::max(deepest_, depth); }
    // How deep the entry read at `path` goes: `above` levels over it (a node's ancestors, the container of a custom
    // attribute), itself, and the deepest entry named or held since the last call. Reading each entry ends with this
    // call, so that what it named are the entries it holds. A fault past depth_bound.
    std::uint32_t entry_depth(const JsonPath& path, std::uint32_t above = 0);
    // `depth`, a fault at `path` past depth_bound.
    static std::uint32_t bounded_depth(std::uint64_t depth, const JsonPath& path);
    // What the id text at `v` names; a fault unless it names a `kind` ("a controller", ...). Entries of the
    // controllers list are of many classes: find_controller tells them apart.
    template <class T>
    T* find(Json v, const JsonPath& path, IdKind kind) const {
        return static_cast<T*>(lookup(v, path, kind));
    }
    // The controller the id text at `v` names, of super class `sid` (the kind of value it gives); a fault for
    // any other entry of the controllers list, a plug-in object that is no controller included.
    Control* find_controller(Json v, const JsonPath& path, SClass_ID sid) const;
    // The same, or null for a JSON null.
    template <class T>
    T* find_or_null(Json v, const JsonPath& path, IdKind kind) const {
        return v->kind == JsonValue::Kind::null ? nullptr : find<T>(v, path, kind);
    }

private:
    struct Entry {
        IdKind kind;
        Animatable* thing;
        std::uint32_t depth;
    };
    Animatable* lookup(Json v, const JsonPath& path, IdKind kind) const;
    absl::flat_hash_map<std::string, Entry> things_;
    mutable std::uint32_t deepest_ = 0;
};

}  // namespace uvkhost
