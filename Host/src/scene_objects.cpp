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

void check_corner(DWORD index, std::size_t count, const JsonPath& path) {
    if (index >= count)
        fail(path, "no vertex " + std::to_string(index) + " among " + std::to_string(count));
}

// Three indices, each below `count`.
void triangle(Json v, const JsonPath& path, std::size_t count, DWORD out[3]) {
    const std::vector<Json>& items = array_of(v, path, 3);
    for (int i = 0; i < 3; ++i) {
        out[i] = DWORD(whole(items[i], path.item(i), 0, 0xFFFFFFFF));
        check_corner(out[i], count, path.item(i));
    }
}

// `[[x, y, z]...]`.
std::vector<Point3> points(Json v, const JsonPath& path) {
    if (std::vector<Point3>* read = bulk_items<Point3>(v))
        return std::move(*read);
    return list_of(v, path, point);
}

std::vector<Face> faces(Json v, const JsonPath& path, std::size_t vertices) {
    if (std::vector<Face>* read = bulk_items<Face>(v)) {
        // Faces are searched, and a JSON path made, only for a corner out of range: a large scene has millions.
        if (v->bulk->largestCorner >= vertices)
            for (std::size_t i = 0; i < read->size(); ++i)
                for (int c = 0; c < 3; ++c)
                    if ((*read)[i].v[c] >= vertices)
                        check_corner((*read)[i].v[c], vertices, path.item(i).field("verts").item(c));
        return std::move(*read);
    }
    return list_of(v, path, [&](Json item, const JsonPath& itemPath) {
        const Fields f(item, itemPath, {"verts", "smoothing", "materialId"});
        Face out;
        triangle(f.need("verts"), f.path("verts"), vertices, out.v);
        out.setSmGroup(smoothing(f));
        out.setMatID(material_id(f));
        return out;
    });
}

// One texture face per mesh face.
std::vector<TVFace> texture_faces(Json v, const JsonPath& path, std::size_t faceCount, std::size_t vertices) {
    if (std::vector<TVFace>* read = bulk_items<TVFace>(v)) {
        if (read->size() != faceCount)
            fail(path, "expected an array of " + std::to_string(faceCount));
        if (v->bulk->largestCorner >= vertices)
            for (std::size_t i = 0; i < read->size(); ++i)
                for (int c = 0; c < 3; ++c)
                    if ((*read)[i].t[c] >= vertices)
                        check_corner((*read)[i].t[c], vertices, path.item(i).item(c));
        return std::move(*read);
    }
    array_of(v, path, faceCount);
    return list_of(v, path, [&](Json corners, const JsonPath& facePath) {
        TVFace out;
        triangle(corners, facePath, vertices, out.t);
        return out;
    });
}

void read_map_channels(Json v, const JsonPath& path, Mesh& mesh) {
    std::set<long long> seen;
    for_each_item(v, path, [&](Json item, const JsonPath& channelPath) {
        const Fields f(item, channelPath, {"channel", "verts", "faces"});
        const long long channel = whole(f.need("channel"), f.path("channel"), 0, maxMapChannel);
        if (!seen.insert(channel).second)
            fail(f.path("channel"), "a channel given before");
        MeshMap map;
        map.tv = points(f.need("verts"), f.path("verts"));
        map.tf = texture_faces(f.need("faces"), f.path("faces"), mesh.faces.size(), map.tv.size());
        if (mesh.getNumMaps() <= channel)
            mesh.setNumMaps(int(channel + 1));
        mesh.Map(int(channel)) = std::move(map);
    });
}

RNormal render_normal(Json v, const JsonPath& path) {
    const Fields f(v, path, {"normal", "smoothing", "materialId"});
    RNormal n;
    n.normal = point(f.need("normal"), f.path("normal"));
    n.smGroup = smoothing(f);
    n.mtlIndex = material_id(f);
    return n;
}

// One normal is `rn`; more are `ern`.
RVertex render_vertex(Json v, const JsonPath& path) {
    const Fields f(v, path, {"normals", "specified"});
    RVertex rv;
    rv.ern = list_of(f.need("normals"), f.path("normals"), render_normal);
    if (rv.ern.size() > NORCT_MASK)
        fail(f.path("normals"), "more than " + std::to_string(NORCT_MASK) + " normals");
    rv.rFlags = DWORD(rv.ern.size());
    if (f.get("specified") && boolean(f.get("specified"), f.path("specified")))
        rv.rFlags |= SPECIFIED_NORMAL;
    if (rv.ern.size() == 1) {
        rv.rn = rv.ern.front();
        rv.ern.clear();
    }
    return rv;
}

Object* mesh_object(const Fields& f) {
    Mesh mesh;
    if (Json verts = f.get("verts"))
        mesh.verts = points(verts, f.path("verts"));
    if (Json list = f.get("faces"))
        mesh.faces = faces(list, f.path("faces"), mesh.verts.size());
    if (Json maps = f.get("maps"))
        read_map_channels(maps, f.path("maps"), mesh);
    if (Json normals = f.get("normals")) {
        array_of(normals, f.path("normals"), mesh.verts.size());
        mesh.setRenderNormals(list_of(normals, f.path("normals"), render_vertex));
    }
    const Class_ID cid = f.get("class") ? class_pair(f.get("class"), f.path("class")) : TRIOBJECT_CLASS_ID;
    if (cid != TRIOBJECT_CLASS_ID)
        return new ConvertibleObject(mesh, cid);
    auto* object = new TriObject;
    object->GetMesh() = std::move(mesh);  // a large scene's meshes are not copied again
    return object;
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
    std::vector<ShapeCurve> curves = f.list("curves", [](Json v, const JsonPath& path) {
        const Fields c(v, path, {"knots", "closed"});
        ShapeCurve curve;
        curve.closed = c.get("closed") && boolean(c.get("closed"), c.path("closed"));
        curve.knots = list_of(c.need("knots"), c.path("knots"), knot);
        return curve;
    });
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
    const std::vector<Modifier*> stack = f.list("modifiers", [&](Json v, const JsonPath& path) {
        return ids.find<Modifier>(v, path, IdKind::modifier);
    });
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
        ids.define(f.need("id"), f.path("id"), IdKind::modifier, skin, ids.entry_depth(path));
        return skin;
    }
    const std::vector<ULONG> answers =
        f.list("answers", [](Json v, const JsonPath& path) { return ULONG(whole(v, path, 0, 0xFFFFFFFF)); });
    Object* made = type == "mesh"    ? mesh_object(f)
                   : type == "shape" ? shape_object(f)
                   : type == "helper" ? helper_object(f)
                   : type == "light"  ? light_object(f, ids)
                                      : derived_object(f, ids);
    std::unique_ptr<Object> object(made);
    for (ULONG id : answers)
        object->AnswerInterface(id, true);
    ids.define(f.need("id"), f.path("id"), IdKind::object, scene.own(std::move(object)), ids.entry_depth(path));
    return nullptr;
}

void read_skin(SkinModifier& skin, Json v, const JsonPath& path, const SceneIds& ids) {
    const Fields f(v, path, {"id", "type", "bones", "weights"});
    const std::vector<INode*> bones =
        f.list("bones", [&](Json bone, const JsonPath& bonePath) { return ids.find<INode>(bone, bonePath, IdKind::node); });
    for (INode* bone : bones)
        skin.AddBone(bone);
    const auto assignment = [&](Json pairValue, const JsonPath& pairPath) {
        const std::vector<Json>& pair = array_of(pairValue, pairPath, 2);
        const auto bone = std::size_t(whole(pair[0], pairPath.item(0), 0, 0xFFFFFFFF));
        if (bone >= bones.size())
            fail(pairPath.item(0), "no bone " + std::to_string(bone) + " among " + std::to_string(bones.size()));
        return BoneWeight{int(bone), number(pair[1], pairPath.item(1))};
    };
    if (Json weights = f.get("weights"))
        for_each_item(weights, f.path("weights"), [&](Json item, const JsonPath& itemPath) {
            const Fields w(item, itemPath, {"node", "vertices"});
            SkinContext& context = skin.Context(ids.find<INode>(w.need("node"), w.path("node"), IdKind::node));
            int vertex = 0;
            for_each_item(w.need("vertices"), w.path("vertices"), [&](Json assignments, const JsonPath& vertexPath) {
                context.SetVertex(vertex++, list_of(assignments, vertexPath, assignment));
            });
        });
}

}  // namespace uvkhost
