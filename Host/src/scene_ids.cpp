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

void SceneIds::define(Json v, const JsonPath& path, IdKind kind, Animatable* thing, std::uint32_t depth) {
    if (!things_.emplace(text(v, path), Entry{kind, thing, depth}).second)
        fail(path, "an id given before");
}

std::uint32_t SceneIds::entry_depth(const JsonPath& path, std::uint32_t above) {
    const std::uint64_t depth = std::uint64_t(above) + 1 + deepest_;
    deepest_ = 0;
    return bounded_depth(depth, path);
}

std::uint32_t SceneIds::bounded_depth(std::uint64_t depth, const JsonPath& path) {
    if (depth > depth_bound)
        fail(path, "this entry and what it holds would nest more than " + std::to_string(depth_bound) +
                       " levels deep");
    return std::uint32_t(depth);
}

Animatable* SceneIds::lookup(Json v, const JsonPath& path, IdKind kind) const {
    const auto found = things_.find(text(v, path));
    if (found == things_.end() || found->second.kind != kind)
        fail(path, std::string("names no ") + kind_name(kind) + " defined before it");
    hold(found->second.depth);
    return found->second.thing;
}

}  // namespace uvkhost
