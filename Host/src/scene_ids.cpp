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

const char* controller_kind(SClass_ID sid) {
    switch (sid) {
    case CTRL_FLOAT_CLASS_ID:
        return "float";
    case CTRL_POINT3_CLASS_ID:
        return "point3";
    case CTRL_MATRIX3_CLASS_ID:
        return "transform";
    case CTRL_POSITION_CLASS_ID:
        return "position";
    case CTRL_ROTATION_CLASS_ID:
        return "rotation";
    case CTRL_SCALE_CLASS_ID:
        return "scale";
    }
    return "";
}

}  // namespace

Control* SceneIds::find_controller(Json v, const JsonPath& path, SClass_ID sid) const {
    auto* c = dynamic_cast<Control*>(lookup(v, path, IdKind::controller));
    if (!c || c->SuperClassID() != sid)
        fail(path, std::string("expected a ") + controller_kind(sid) + " controller");
    return c;
}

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
