#include "scene_controllers.h"

#include <algorithm>
#include <string>

#include "host/cust_attrib.h"
#include "host/key_control.h"
#include "host/object_io.h"
#include "host/prs_control.h"

namespace uvkhost {
namespace {

using namespace hoststub;

float read_float(Json v, const JsonPath& path) { return number(v, path); }

Quat read_quat(Json v, const JsonPath& path) {
    const std::vector<Json>& items = array_of(v, path, 4);
    return Quat(number(items[0], path.item(0)), number(items[1], path.item(1)), number(items[2], path.item(2)),
                number(items[3], path.item(3)));
}

ScaleValue read_scale(Json v, const JsonPath& path) { return ScaleValue(point(v, path)); }

// A keyframe controller: the constant, then the keys in strictly increasing time.
template <class C, class Read>
C* keyframe(const Fields& f, Read read) {
    const auto constant = f.get("value") ? read(f.get("value"), f.path("value")) : typename C::Value{};
    std::vector<std::pair<TimeValue, typename C::Value>> keys;
    if (Json list = f.get("keys"))
        for_each_item(list, f.path("keys"), [&](Json v, const JsonPath& path) {
            const Fields key(v, path, {"time", "value"});
            const auto t = TimeValue(whole(key.need("time"), key.path("time"), INT32_MIN + 1, INT32_MAX - 1));
            if (!keys.empty() && t <= keys.back().first)
                fail(key.path("time"), "keys must follow each other in time");
            keys.emplace_back(t, read(key.need("value"), key.path("value")));
        });
    auto* c = f.get("value") ? new C(constant) : new C;
    for (const auto& [t, value] : keys)
        c->SetKey(t, value);
    return c;
}

ReferenceTarget* host_controller(const Fields& f, const SceneIds& ids) {
    const std::string type = text(f.need("type"), f.path("type"));
    const bool prs = type == "prs";
    for (const char* part : {"position", "rotation", "scale"})
        if (f.get(part) && !prs)
            fail(f.path(part), "only a \"prs\" controller has parts");
    if (prs) {
        for (const char* field : {"value", "keys"})
            if (f.get(field))
                fail(f.path(field), "a \"prs\" controller takes its values from its parts");
        Control* parts[3] = {};
        const char* names[3] = {"position", "rotation", "scale"};
        const SClass_ID kinds[3] = {CTRL_POSITION_CLASS_ID, CTRL_ROTATION_CLASS_ID, CTRL_SCALE_CLASS_ID};
        for (int i = 0; i < 3; ++i)
            if (Json id = f.get(names[i]))
                parts[i] = ids.find_controller(id, f.path(names[i]), kinds[i]);
        auto* c = new PRSControl;
        for (int i = 0; i < 3; ++i)
            if (parts[i])
                c->AssignController(parts[i], i);
        return c;
    }
    if (type == "float")
        return keyframe<LinearFloatControl>(f, read_float);
    if (type == "onOff")
        return keyframe<OnOffControl>(f, read_float);
    if (type == "point3")
        return keyframe<BezierPoint3Control>(f, point);
    if (type == "position")
        return keyframe<LinearPositionControl>(f, point);
    if (type == "rotation")
        return keyframe<LinearRotationControl>(f, read_quat);
    if (type == "scale")
        return keyframe<LinearScaleControl>(f, read_scale);
    fail(f.path("type"), "expected \"float\", \"onOff\", \"point3\", \"position\", \"rotation\", \"scale\" or \"prs\"");
}

ReferenceTarget* plugin_object(const Fields& f, const SceneIds& ids, ReferenceHolder& holder,
                               const PluginManager& classes) {
    const Class_ID cid = class_pair(f.need("class"), f.path("class"));
    const auto sid = SClass_ID(whole(f.need("superClass"), f.path("superClass"), 0, 0xFFFFFFFF));
    const std::vector<BYTE> data =
        f.get("data") ? hex_bytes(text(f.get("data"), f.path("data")), f.path("data")) : std::vector<BYTE>();
    const std::vector<ReferenceTarget*> refs = f.list("refs", [&](Json v, const JsonPath& path) {
        return ids.find_or_null<ReferenceTarget>(v, path, IdKind::controller);
    });
    const std::vector<CustAttrib*> attribs = read_cust_attribs(f, ids);
    if (!classes.find_class(sid, cid) || !is_reference_target_class(sid))
        fail(f.path("class"), "no loaded plug-in makes objects of this class and super class");
    ReferenceTarget* object = create_and_load(sid, cid, data.data(), data.size(), classes);
    if (!object)
        fail(f.path("data"), "the object's Load refused its data");
    holder.hold(object);
    if (const int refused = restore_references(object, refs, attribs); refused >= 0)
        fail(f.path("refs").item(std::size_t(refused)), "the object's reference slot refuses this entry");
    return object;
}

}  // namespace

void EvaluationCounts::add(ReferenceTarget* object, const JsonPath& path) {
    // Saturates: no term exceeds bound + 1, and no object has 2^32 references.
    std::uint64_t visits = 1;
    for (int i = 0; i < object->NumRefs(); ++i)
        if (ReferenceTarget* part = object->GetReference(i)) {
            const auto found = visits_.find(part);
            visits = std::min(visits + (found == visits_.end() ? 1 : found->second), bound + 1);
        }
    if (visits > bound)
        fail(path, "evaluating this controller would visit more than " + std::to_string(bound) + " controllers");
    visits_[object] = visits;
}

void EvaluationCounts::use(ReferenceTarget* controller, const JsonPath& path) {
    // No count exceeds bound + 1, so the sum cannot wrap.
    const auto found = visits_.find(controller);
    used_ += found == visits_.end() ? 1 : found->second;
    if (used_ > scene_bound)
        fail(path, "evaluating the controllers the scene uses would visit more than " + std::to_string(scene_bound) +
                       " controllers");
}

void read_controller(Json v, const JsonPath& path, SceneIds& ids, ReferenceHolder& holder,
                     EvaluationCounts& counts, const PluginManager& classes) {
    const Fields f(v, path,
                   {"id", "type", "value", "keys", "position", "rotation", "scale", "class", "superClass", "data",
                    "refs", "custAttribs"});
    const bool plugin = f.get("class") != nullptr;
    if (plugin == (f.get("type") != nullptr))
        fail(path, "expected exactly one of \"type\" and \"class\"");
    if (!plugin)
        for (const char* field : {"superClass", "data", "refs", "custAttribs"})
            if (f.get(field))
                fail(f.path(field), "only a plug-in object (\"class\") has this field");
    ReferenceTarget* object = nullptr;
    if (plugin) {
        object = plugin_object(f, ids, holder, classes);
    } else {
        object = host_controller(f, ids);
        holder.hold(object);
    }
    counts.add(object, path);
    // An attribute is always held through a container, one more object for every walk to go through.
    const bool attribute = object->SuperClassID() == CUST_ATTRIB_CLASS_ID;
    ids.define(f.need("id"), f.path("id"), IdKind::controller, object, ids.entry_depth(path, attribute ? 1 : 0));
}

std::vector<CustAttrib*> read_cust_attribs(const Fields& f, const SceneIds& ids, EvaluationCounts* uses) {
    return f.list("custAttribs", [&](Json v, const JsonPath& path) {
        auto* object = ids.find_or_null<ReferenceTarget>(v, path, IdKind::controller);
        if (object && object->SuperClassID() != CUST_ATTRIB_CLASS_ID)
            fail(path, "not a custom attribute");
        if (object && uses)
            uses->use(object, path);
        return static_cast<CustAttrib*>(object);
    });
}

}  // namespace uvkhost
