#include "scene_ids.h"

namespace uvkhost {
namespace {

const char* kind_name(IdKind kind) {
    switch (kind) {
    case IdKind::controller:
        return "controller";
    case IdKind::map:
        return "map";
    case IdKind::object:
        return "object";
    case IdKind::modifier:
        return "modifier";
    case IdKind::node:
        return "node";
    }
    return "";
}

}  // namespace

void SceneIds::define(Json v, const JsonPath& path, IdKind kind, Animatable* thing) {
    if (!things_.emplace(text(v, path), std::make_pair(kind, thing)).second)
        fail(path, "an id given before");
}

Animatable* SceneIds::lookup(Json v, const JsonPath& path, IdKind kind) const {
    const auto found = things_.find(text(v, path));
    if (found == things_.end() || found->second.first != kind)
        fail(path, std::string("names no ") + kind_name(kind) + " defined before it");
    return found->second.second;
}

}  // namespace uvkhost
