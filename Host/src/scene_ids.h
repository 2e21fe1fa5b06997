// The ids of a scene file: controllers, maps, objects, modifiers and nodes share one name space, each id is
// defined once, and a reference names an id of the right kind defined before it.
#pragma once

#include <string>
#include <unordered_map>

#include "host/animatable.h"
#include "json_values.h"

namespace uvkhost {

enum class IdKind { controller, map, object, modifier, node };

class SceneIds {
public:
    // Reads the id text at `v` and gives it to `thing`; an id defined before is a fault.
    void define(Json v, const JsonPath& path, IdKind kind, Animatable* thing);
    // What the id text at `v` names; a fault unless it names a `kind` ("a controller", ...).
    template <class T>
    T* find(Json v, const JsonPath& path, IdKind kind) const {
        return static_cast<T*>(lookup(v, path, kind));
    }
    // The same, or null for a JSON null.
    template <class T>
    T* find_or_null(Json v, const JsonPath& path, IdKind kind) const {
        return v->kind == JsonValue::Kind::null ? nullptr : find<T>(v, path, kind);
    }

private:
    Animatable* lookup(Json v, const JsonPath& path, IdKind kind) const;
    std::unordered_map<std::string, std::pair<IdKind, Animatable*>> things_;
};

}  // namespace uvkhost
