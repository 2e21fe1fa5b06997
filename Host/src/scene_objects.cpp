#include "scene_objects.h"

#include <algorithm>
#include <set>

#include "host/light.h"
#include "host/shape.h"
#include "host/texmap.h"
#include "host/tri_object.h"

namespace uvkhost {
namespace {

using namespace hoststub;
using Kind = JsonValue::Kind;

// The host keeps at most 100 map channels.
constexpr long long maxMapChannel = 99;

DWORD smoothing(const Fields& f) {
    return f.get("smoothing") ? DWORD(whole(f.get("smoothing"), f.path("smoothing"), 0, 0xFFFFFFFF)) : 0;
}

MtlID material_id(const Fields& f) {
    return f.get("materialId") ? MtlID(whole(f.get("materialId"), f.path("materialId"), 0, 0xFFFF)) : 0;
}

// Three indices, each below `count`.
void triangle(Json v, const JsonPath& path, std::size_t count, DWORD out[3]) {
    const std::vector<Json>& items = array_of(v, path, 3);
    for (int i = 0; i < 3; ++i) {
        const auto index = std::size_t(whole(items[i], path.item(i), 0, 0xFFFFFFFF));
        if (index >= count)
            fail(path.item(i), "no vertex " + std::to_string(index) + " among " + std::to_string(count));
        out[i] = DWORD(index);
    }
}

std::vector<Point3> points(Json v, const JsonPath& path) {
    const std::vector<Json>& items = array(v, path);
    std::vector<Point3> out;
    out.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        out.push_back(point(items[i], path.item(i)));
    return out;
}

void read_faces(Json v, const JsonPath& path, Mesh& mesh) {
    const std::vector<Json>& items = array(v, path);
    mesh.faces.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const JsonPath facePath = path.item(i);
        const Fields f(items[i], facePath, {"verts", "smoothing", "materialId"});
        Face face;
        triangle(f.need("verts"), f.path("verts"), mesh.verts.size(), face.v);
        face.setSmGroup(smoothing(f));
        face.setMatID(material_id(f));
        mesh.faces.push_back(face);
    }
}

void read_map_channels(Json v, const JsonPath& path, Mesh& mesh) {
    const std::vector<Json>& items = array(v, path);
    std::set<long long> seen;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const JsonPath channelPath = path.item(i);
        const Fields f(items[i], channelPath, {"channel", "verts", "faces"});
        const long long channel = whole(f.need("channel"), f.path("channel"), 0, maxMapChannel);
        if (!seen.insert(channel).second)
            fail(f.path("channel"), "a channel given before");
        MeshMap map;
        map.tv = points(f.need("verts"), f.path("verts"));
        const JsonPath facesPath = f.path("faces");
        const std::vector<Json>& faces = array_of(f.need("faces"), facesPath, mesh.faces.size());
        map.tf.resize(faces.size());
        for (std::size_t k = 0; k < faces.size(); ++k)
            triangle(faces[k], facesPath.item(k), map.tv.size(), map.tf[k].t);
        if (mesh.getNumMaps() <= channel)
            mesh.setNumMaps(int(channel + 1));
        mesh.Map(int(channel)) = std::move(map);
    }
}

RNormal render_normal(Json v, const JsonPath& path) {
    const Fields f(v, path, {"normal", "smoothing", "materialId"});
    RNormal n;
    n.normal = point(f.need("normal"), f.path("normal"));
    n.smGroup = smoothing(f);
    n.mtlIndex = material_id(f);
    return n;
}

void read_render_normals(Json v, const JsonPath& path, Mesh& mesh) {
    const std::vector<Json>& items = array_of(v, path, mesh.verts.size());
    std::vector<RVertex> rverts(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const JsonPath vertexPath = path.item(i);
        const Fields f(items[i], vertexPath, {"normals", "specified"});
        const JsonPath listPath = f.path("normals");
        const std::vector<Json>& normals = array(f.need("normals"), listPath);
        if (normals.size() > NORCT_MASK)
            fail(listPath, "more than " + std::to_string(NORCT_MASK) + " normals");
        RVertex& rv = rverts[i];
        rv.rFlags = DWORD(normals.size());
        if (f.get("specified") && boolean(f.get("specified"), f.path("specified")))
            rv.rFlags |= SPECIFIED_NORMAL;
        for (std::size_t k = 0; k < normals.size(); ++k)
            rv.ern.push_back(render_normal(normals[k], listPath.item(k)));
        if (rv.ern.size() == 1) {
            rv.rn = rv.ern.front();
            rv.ern.clear();
        }
    }
    mesh.setRenderNormals(std::move(rverts));
}

Object* mesh_object(const Fields& f) {
    Mesh mesh;
    if (Json verts = f.get("verts"))
        mesh.verts = points(verts, f.path("verts"));
    if (Json faces = f.get("faces"))
        read_faces(faces, f.path("faces"), mesh);
    if (Json maps = f.get("maps"))
        read_map_channels(maps, f.path("maps"), mesh);
    if (Json normals = f.get("normals"))
        read_render_normals(normals, f.path("normals"), mesh);
    const Class_ID cid = f.get("class") ? class_pair(f.get("class"), f.path("class")) : TRIOBJECT_CLASS_ID;
    if (cid == TRIOBJECT_CLASS_ID)
        return new TriObject(mesh);
    return new ConvertibleObject(mesh, cid);
}

ShapeKnot knot(Json v, const JsonPath& path) {
    if (v->kind == Kind::array)
        return ShapeKnot(point(v, path));
    const Fields f(v, path, {"point", "in", "out"});
    const Point3 p = point(f.need("point"), f.path("point"));
    return ShapeKnot(p, f.get("in") ? point(f.get("in"), f.path("in")) : p,
                     f.get("out") ? point(f.get("out"), f.path("out")) : p);
}

Object* shape_object(const Fields& f) {
    std::vector<ShapeCurve> curves;
    if (Json list = f.get("curves")) {
        const JsonPath listPath = f.path("curves");
        const std::vector<Json>& items = array(list, listPath);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const JsonPath curvePath = listPath.item(i);
            const Fields c(items[i], curvePath, {"knots", "closed"});
            ShapeCurve& curve = curves.emplace_back();
            curve.closed = c.get("closed") && boolean(c.get("closed"), c.path("closed"));
            const JsonPath knotsPath = c.path("knots");
            const std::vector<Json>& knots = array(c.need("knots"), knotsPath);
            for (std::size_t k = 0; k < knots.size(); ++k)
                curve.knots.push_back(knot(knots[k], knotsPath.item(k)));
        }
    }
    auto* shape = new ShapeObject(f.get("class") ? class_pair(f.get("class"), f.path("class")) : SPLINE_SHAPE_CLASS_ID);
    for (ShapeCurve& curve : curves)
        shape->AddCurve(std::move(curve));
    return shape;
}

Object* helper_object(const Fields& f) {
    const Class_ID cid =
        f.get("class") ? named_class(f.get("class"), f.path("class"),
                                     {{"dummy", DUMMY_HELPER_CLASS_ID}, {"point", POINT_HELPER_CLASS_ID}})
                       : DUMMY_HELPER_CLASS_ID;
    Box3 box;
    if (Json corners = f.get("box")) {
        const JsonPath boxPath = f.path("box");
        const std::vector<Json>& items = array_of(corners, boxPath, 2);
        box = Box3(point(items[0], boxPath.item(0)), point(items[1], boxPath.item(1)));
    }
    auto* helper = new DummyObject(cid);
    if (f.get("box"))
        helper->SetBox(box);
    return helper;
}

Object* light_object(const Fields& f, const SceneIds& ids) {
    const Class_ID cid = f.get("class") ? named_class(f.get("class"), f.path("class"),
                                                      {{"omni", OMNI_LIGHT_CLASS_ID},
                                                       {"spot", SPOT_LIGHT_CLASS_ID},
                                                       {"freeSpot", FREE_SPOT_LIGHT_CLASS_ID}})
                                        : OMNI_LIGHT_CLASS_ID;
    const Point3 colour = f.get("color") ? point(f.get("color"), f.path("color")) : Point3(1, 1, 1);
    struct Setting {
        const char* field;
        void (GenLight::*set)(TimeValue, float);
        float value = 0;
        bool given = false;
    } settings[] = {{"multiplier", &GenLight::SetIntensity},
                    {"attenEnd", &GenLight::SetAttenEnd},
                    {"hotspot", &GenLight::SetHotspot},
                    {"falloff", &GenLight::SetFallsize}};
    for (Setting& s : settings)
        if (Json v = f.get(s.field)) {
            s.value = number(v, f.path(s.field));
            s.given = true;
        }
    Texmap* projector =
        f.get("projectorMap") ? ids.find<Texmap>(f.get("projectorMap"), f.path("projectorMap"), IdKind::map) : nullptr;
    auto* light = new GenLight(cid);
    if (f.get("color"))
        light->SetRGBColor(0, colour);
    for (const Setting& s : settings)
        if (s.given)
            (light->*s.set)(0, s.value);
    if (projector) {
        light->SetProjector(TRUE);
        light->SetProjMap(projector);
    }
    return light;
}

Object* derived_object(const Fields& f, const SceneIds& ids) {
    Object* base = ids.find<Object>(f.need("base"), f.path("base"), IdKind::object);
    std::vector<Modifier*> stack;
    if (Json list = f.get("modifiers")) {
        const JsonPath listPath = f.path("modifiers");
        const std::vector<Json>& items = array(list, listPath);
        for (std::size_t i = 0; i < items.size(); ++i)
            stack.push_back(ids.find<Modifier>(items[i], listPath.item(i), IdKind::modifier));
    }
    auto* derived = new IDerivedObject(base);
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        derived->AddModifier(*it);
    return derived;
}

// The fields each type of object allows besides "id", "type" and "answers".
struct ObjectType {
    const char* name;
    std::initializer_list<std::string_view> fields;
};

}  // namespace

SkinModifier* read_object(Json v, const JsonPath& path, SceneIds& ids, Scene& scene) {
    const Fields f(v, path,
                   {"id", "type", "class", "answers", "verts", "faces", "maps", "normals", "curves", "box", "color",
                    "multiplier", "attenEnd", "hotspot", "falloff", "projectorMap", "base", "modifiers", "bones",
                    "weights"});
    const std::string type = text(f.need("type"), f.path("type"));
    static const ObjectType types[] = {
        {"mesh", {"class", "verts", "faces", "maps", "normals"}},
        {"shape", {"class", "curves"}},
        {"helper", {"class", "box"}},
        {"light", {"class", "color", "multiplier", "attenEnd", "hotspot", "falloff", "projectorMap"}},
        {"derived", {"base", "modifiers"}},
        {"skin", {"bones", "weights"}},
    };
    const auto found =
        std::find_if(std::begin(types), std::end(types), [&](const ObjectType& t) { return type == t.name; });
    if (found == std::end(types))
        fail(f.path("type"), "expected \"mesh\", \"shape\", \"helper\", \"light\", \"derived\" or \"skin\"");
    for (const std::string_view field : {"class", "verts", "faces", "maps", "normals", "curves", "box", "color",
                                         "multiplier", "attenEnd", "hotspot", "falloff", "projectorMap", "base",
                                         "modifiers", "bones", "weights"})
        if (f.get(field) && std::find(found->fields.begin(), found->fields.end(), field) == found->fields.end())
            fail(f.path(field), "not a field of a " + type);

    if (type == "skin") {
        if (f.get("answers"))
            fail(f.path("answers"), "not a field of a skin");
        auto* skin = scene.own(std::make_unique<SkinModifier>());
        ids.define(f.need("id"), f.path("id"), IdKind::modifier, skin);
        return skin;
    }
    std::vector<ULONG> answers;
    if (Json list = f.get("answers")) {
        const JsonPath listPath = f.path("answers");
        const std::vector<Json>& items = array(list, listPath);
        for (std::size_t i = 0; i < items.size(); ++i)
            answers.push_back(ULONG(whole(items[i], listPath.item(i), 0, 0xFFFFFFFF)));
    }
    Object* made = type == "mesh"    ? mesh_object(f)
                   : type == "shape" ? shape_object(f)
                   : type == "helper" ? helper_object(f)
                   : type == "light"  ? light_object(f, ids)
                                      : derived_object(f, ids);
    std::unique_ptr<Object> object(made);
    for (ULONG id : answers)
        object->AnswerInterface(id, true);
    ids.define(f.need("id"), f.path("id"), IdKind::object, scene.own(std::move(object)));
    return nullptr;
}

void read_skin(SkinModifier& skin, Json v, const JsonPath& path, const SceneIds& ids) {
    const Fields f(v, path, {"id", "type", "bones", "weights"});
    std::size_t bones = 0;
    if (Json list = f.get("bones")) {
        const JsonPath listPath = f.path("bones");
        const std::vector<Json>& items = array(list, listPath);
        for (std::size_t i = 0; i < items.size(); ++i)
            skin.AddBone(ids.find<INode>(items[i], listPath.item(i), IdKind::node));
        bones = items.size();
    }
    if (Json list = f.get("weights")) {
        const JsonPath listPath = f.path("weights");
        const std::vector<Json>& items = array(list, listPath);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const JsonPath itemPath = listPath.item(i);
            const Fields w(items[i], itemPath, {"node", "vertices"});
            SkinContext& context = skin.Context(ids.find<INode>(w.need("node"), w.path("node"), IdKind::node));
            const JsonPath verticesPath = w.path("vertices");
            const std::vector<Json>& vertices = array(w.need("vertices"), verticesPath);
            for (std::size_t k = 0; k < vertices.size(); ++k) {
                const JsonPath vertexPath = verticesPath.item(k);
                const std::vector<Json>& pairs = array(vertices[k], vertexPath);
                std::vector<BoneWeight> assignments;
                for (std::size_t j = 0; j < pairs.size(); ++j) {
                    const JsonPath pairPath = vertexPath.item(j);
                    const std::vector<Json>& pair = array_of(pairs[j], pairPath, 2);
                    const auto bone = std::size_t(whole(pair[0], pairPath.item(0), 0, 0xFFFFFFFF));
                    if (bone >= bones)
                        fail(pairPath.item(0), "no bone " + std::to_string(bone) + " among " + std::to_string(bones));
                    assignments.push_back({int(bone), number(pair[1], pairPath.item(1))});
                }
                context.SetVertex(int(k), std::move(assignments));
            }
        }
    }
}

}  // namespace uvkhost
