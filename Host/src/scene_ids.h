// The ids of a scene file: controllers, maps, objects, modifiers and nodes share one name space, each id is
// defined once, and a reference names an id of the right kind defined before it.
#pragma once

#include <absl/container/flat_hash_map.h>

#include <string>
#include <utility>

#include "host/control.h"
#include "json_values.h"

namespace uvkhost {

enum class IdKind { controller, map, object, modifier, node };

class SceneIds {
public:
    // Reads the id text at `v` and gives it to `thing`; an id defined before is a fault.
    void define(Json v, const JsonPath& path, IdKind kind, Animatable* thing);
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
    Animatable* lookup(Json v, const JsonPath& path, IdKind kind) const;
    absl::flat_hash_map<std::string, std::pair<IdKind, Animatable*>> things_;
};

}  // namespace uvkhost
