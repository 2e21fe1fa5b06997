// Meshes' long lists and nodes' transforms are read straight into host types while the text is parsed when they
// have the plain form, and as generic values otherwise: both ways give the same mesh and the same faults.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"
#include "host/text.h"
#include "host/tri_object.h"
#include "json_tree.h"
#include "scene_file.h"

using uvkhost::parse_scene;
using uvkhost::SceneFileError;

namespace {

// The meshes of the objects with those ids, each shown by a node.
std::vector<Mesh> meshes_of(const std::string& objects, const std::vector<std::string>& ids = {"m"}) {
    // Each id becomes a node with that name showing the object of that id, joined by commas: ids
    // {"m", "g"} give {"name": "m", "object": "m"}, {"name": "g", "object": "g"}.
    std::string nodes;
    for (const std::string& id : ids)
        nodes += std::string(nodes.empty() ? "" : ", ") + R"({"name": ")" + id + R"(", "object": ")" + id + "\"}";
    // A fault in the text makes parse_scene throw SceneFileError, which meshes_of passes on to its
    // caller; the fault tests below depend on that.
    const auto file = parse_scene(R"({"objects": [)" + objects + R"(], "nodes": [)" + nodes + "]}");
    std::vector<Mesh> out;
    // The object is cast to TriObject without a check, so every id must name a mesh object. The
    // meshes come out in the order of ids.
    for (const std::string& id : ids)
        out.push_back(static_cast<TriObject*>(file.scene->find_node(hoststub::from_utf8(id))->GetObjectRef())->GetMesh());
    return out;
}

// Each ASSERT_EQ on a size ends the comparison before the loop after it could index past the end
// of the shorter list. Each EXPECT_EQ inside a loop names the vertex, face or map that differs and
// lets the rest be checked too.
void expect_same(const Mesh& a, const Mesh& b) {
    ASSERT_EQ(a.verts.size(), b.verts.size());
    for (std::size_t i = 0; i < a.verts.size(); ++i)
        EXPECT_EQ(a.verts[i], b.verts[i]) << "vertex " << i;
    ASSERT_EQ(a.faces.size(), b.faces.size());
    for (std::size_t i = 0; i < a.faces.size(); ++i) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(a.faces[i].v[c], b.faces[i].v[c]) << "face " << i;
        EXPECT_EQ(a.faces[i].smGroup, b.faces[i].smGroup) << "face " << i;
        EXPECT_EQ(a.faces[i].flags, b.faces[i].flags) << "face " << i;
    }
    // Maps are compared by index. For each map, its texture vertices are compared first, then the
    // three corners of each of its faces.
    ASSERT_EQ(a.getNumMaps(), b.getNumMaps());
    for (int m = 0; m < a.getNumMaps(); ++m) {
        const MeshMap& ma = a.Map(m);
        const MeshMap& mb = b.Map(m);
        ASSERT_EQ(ma.tv.size(), mb.tv.size());
        for (std::size_t i = 0; i < ma.tv.size(); ++i)
            EXPECT_EQ(ma.tv[i], mb.tv[i]) << "map " << m << " vertex " << i;
        ASSERT_EQ(ma.tf.size(), mb.tf.size());
        for (std::size_t i = 0; i < ma.tf.size(); ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(ma.tf[i].t[c], mb.tf[i].t[c]) << "map " << m << " face " << i;
    }
}

// A mesh with every kind of long list, and numbers near the edges of what is accepted.
const std::string plainMesh = R"({"id": "m", "type": "mesh",
    "verts": [[0, -0, 1.5e-3], [3.4028234e38, -1E+2, 0.1], [7, 8.25, -9], [1, 1, 1]],
    "faces": [{"smoothing": 4294967295, "verts": [0, 1, 2], "materialId": 65535}, {"verts": [3, 2, 1]},
              {"materialId": 7, "verts": [0, 0, 3]}],
    "maps": [{"channel": 3, "verts": [[0.5, 0.25, 0], [1, 1, 0]], "faces": [[0, 1, 1], [1, 0, 0], [1, 1, 1]]},
             {"faces": [[0, 0, 0], [0, 0, 0], [0, 0, 0]], "verts": [[2, 2, 2]], "channel": 1}]})";

// The values checked here sit at the edges the plain read must keep. 3.4028234e38 is near the
// largest float. -1E+2 must become -100. A smoothing of 4294967295 sets all 32 bits, and a
// materialId of 65535 is the largest accepted, as the faults test shows for 65536.
TEST(MeshLists, PlainAndGenericFormsGiveTheSameMesh) {
    const Mesh plain = meshes_of(plainMesh).at(0);
    ASSERT_EQ(plain.verts.size(), 4u);
    EXPECT_EQ(plain.verts[1], Point3(3.4028234e38f, -100, 0.1f));
    EXPECT_EQ(plain.faces[0].smGroup, 0xFFFFFFFFu);
    EXPECT_EQ(plain.faces[0].getMatID(), 65535);
    EXPECT_EQ(plain.faces[2].getMatID(), 7);

    // Each of these makes one list generic, and with it the whole file.
    const struct {
        const char* plain;
        const char* generic;
    } forms[] = {
        {"\"smoothing\": 4294967295", "\"smoothing\": \"0xFFFFFFFF\""},
        {"\"materialId\": 7", "\"materialId\": \"0x7\""},
        {"[[0, 1, 1]", "[[\"0x0\", 1, 1]"},
        {"\"verts\": [3, 2, 1]", "\"verts\": [\"0x3\", 2, 1]"},
    };
    for (const auto& form : forms) {
        std::string generic = plainMesh;
        // find takes the first occurrence. So "[[0, 1, 1]" is the start of maps[0].faces, and
        // "\"verts\": [3, 2, 1]" is the second mesh face, not a map list.
        generic.replace(generic.find(form.plain), std::string(form.plain).size(), form.generic);
        // Failures inside the loop are labelled with the generic text in use.
        SCOPED_TRACE(form.generic);
        expect_same(meshes_of(generic).at(0), plain);
    }
}

// Keys and items are parallel lists, searched in order, so the first key with that name wins.
// Callers dereference the result unchecked, so the field must be present.
const uvkhost::JsonValue* field(const uvkhost::JsonValue& object, std::string_view name) {
    for (std::size_t i = 0; i < object.keys.size(); ++i)
        if (object.keys[i] == name)
            return object.items[i];
    return nullptr;
}

// The tree is built straight from text here, not through parse_scene. A mesh's verts and faces
// hold their contents in bulk and leave items empty, and so do the verts and faces of each map.
TEST(MeshLists, OnlyThePlainListsOfMeshesAndNodesAreHeldWhole) {
    // Comments are no reason to read a file the slow way.
    const uvkhost::JsonTree plain("// a scene\n{\"objects\": [ /* one mesh */ " + plainMesh + "]}");
    const uvkhost::JsonValue& mesh = *field(plain.root(), "objects")->items[0];
    for (const char* name : {"verts", "faces"}) {
        EXPECT_NE(field(mesh, name)->bulk, nullptr) << name;
        EXPECT_TRUE(field(mesh, name)->items.empty()) << name;
    }
    for (const uvkhost::JsonValue* map : field(mesh, "maps")->items)
        for (const char* name : {"verts", "faces"})
            EXPECT_NE(field(*map, name)->bulk, nullptr) << name;

    // The same lists elsewhere are generic values.
    for (const char* json : {R"({"verts": [[0, 0, 0]], "faces": [[0, 0, 0]]})",
                             R"({"nodes": [{"verts": [[0, 0, 0]]}]})",
                             R"({"objects": [{"maps": {"verts": [[0, 0, 0]]}}]})",
                             R"({"objects": [{"normals": [[0, 0, 0]]}]})",
                             R"({"transform": [[1, 0, 0]], "objects": [{"transform": [[1, 0, 0]]}]})",
                             R"({"nodes": [{"children": {"transform": [[1, 0, 0]]}}]})",
                             R"({"materials": [{"children": [{"transform": [[1, 0, 0]]}]}]})"}) {
        const uvkhost::JsonTree tree(json);
        std::vector<const uvkhost::JsonValue*> open = {&tree.root()};
        // Every value of the tree is visited depth first with an explicit stack. Pushing items
        // covers the children of both arrays and objects, so none is skipped.
        while (!open.empty()) {
            const uvkhost::JsonValue* value = open.back();
            open.pop_back();
            EXPECT_EQ(value->bulk, nullptr) << json;
            open.insert(open.end(), value->items.begin(), value->items.end());
        }
    }
}

// Nodes' transforms, at every depth, are held whole too, and give the transforms their generic form gives.
TEST(MeshLists, NodeTransformsAreHeldWholeAndReadAsTheirGenericForm) {
    // Each list is four rows of three: three rows of rotation and scale, then the translation.
    const std::string nodes = R"("nodes": [{"name": "a", "transform": [[0, 1, 0], [-1, 0, 0], [0, 0, 1], [1, 2, 3]],
        "objectOffset": [[1, 0, 0], [0, 1, 0], [0, 0, 1], [0, 0, 5]],
        "children": [{"name": "b", "transform": [[2, 0, 0], [0, 2, 0], [0, 0, 2], [0, 1.5, 0]]}]}])";
    const uvkhost::JsonTree plain("{" + nodes + "}");
    const uvkhost::JsonValue& a = *field(plain.root(), "nodes")->items[0];
    const uvkhost::JsonValue& b = *field(a, "children")->items[0];
    for (const uvkhost::JsonValue* list : {field(a, "transform"), field(a, "objectOffset"), field(b, "transform")})
        EXPECT_NE(list->bulk, nullptr);

    // A generic mesh list makes the whole file generic.
    const std::string generic =
        R"("objects": [{"id": "g", "type": "mesh", "verts": [[1, 2, 3]],
                        "faces": [{"verts": [0, 0, 0], "smoothing": "0x2"}]}])";
    const auto read = parse_scene("{" + nodes + "}");
    const auto readGeneric = parse_scene("{" + generic + ", " + nodes + "}");
    for (const char16_t* name : {u"a", u"b"}) {
        const INode* node = read.scene->find_node(name);
        const INode* genericNode = readGeneric.scene->find_node(name);
        EXPECT_TRUE(node->GetNodeTM(0) == genericNode->GetNodeTM(0));
        EXPECT_TRUE(node->GetObjectOffset() == genericNode->GetObjectOffset());
    }
    // GetNodeTM(0) of b is b's own list composed with its parent's. The translation (0, 1.5, 0)
    // times a's rows gives 1.5 × (-1, 0, 0) = (-1.5, 0, 0), and adding a's translation (1, 2, 3)
    // gives (-0.5, 2, 3).
    EXPECT_EQ(read.scene->find_node(u"b")->GetNodeTM(0).GetTrans(), Point3(-0.5, 2, 3));
    // The object offset's translation is its fourth row, (0, 0, 5), and the parent's transform
    // does not change it.
    EXPECT_EQ(read.scene->find_node(u"a")->GetObjectOffset().GetTrans(), Point3(0, 0, 5));
}

// The plain mesh read beside a generic one must equal the plain mesh read alone. The generic
// mesh's "0x2" smoothing must come out as 2.
TEST(MeshLists, OneGenericListLeavesTheOtherMeshesWhole) {
    const std::string generic = R"({"id": "g", "type": "mesh", "verts": [[1, 2, 3]],
                                    "faces": [{"verts": [0, 0, 0], "smoothing": "0x2"}]})";
    const std::vector<Mesh> meshes = meshes_of(plainMesh + ", " + generic, {"m", "g"});
    ASSERT_EQ(meshes.size(), 2u);
    expect_same(meshes[0], meshes_of(plainMesh).at(0));
    ASSERT_EQ(meshes[1].faces.size(), 1u);
    EXPECT_EQ(meshes[1].faces[0].smGroup, 2u);
}

// Each text must fail with exactly this message, whose path names the list and its indices. 1e39
// is above the largest float and is refused as a number. 4294967295 fits the index type but
// exceeds the vertex count. A map must have as many faces as the mesh, and a map's corners are
// checked against the map's own vertex count: 2 in "among 2".
TEST(MeshLists, FaultsInsideTheListsAreNamedAsEver) {
    const struct {
        const char* objects;
        const char* message;
    } cases[] = {
        {R"({"id": "m", "type": "mesh", "verts": [[0, 0, 0], [1, 2]]})", "$.objects[0].verts[1]: expected an array of 3"},
        {R"({"id": "m", "type": "mesh", "verts": [[0, 0, 0, 0]]})", "$.objects[0].verts[0]: expected an array of 3"},
        {R"({"id": "m", "type": "mesh", "verts": [[0, 1e39, 0]]})", "$.objects[0].verts[0][1]: expected a number"},
        {R"({"id": "m", "type": "mesh", "verts": [[0, "a\u0000b", 0]]})",
         "$.objects[0].verts[0][1]: a NUL character in the text"},
        {R"({"id": "m", "type": "mesh", "verts": [[0, 0, 0]], "faces": [{"verts": [0, 0, 0], "edges": 1}]})",
         "$.objects[0].faces[0].edges: unknown field"},
        {R"({"id": "m", "type": "mesh", "verts": [[0, 0, 0]], "faces": [{"verts": [0, 0, 0], "verts": [0, 0, 0]}]})",
         "$.objects[0].faces[0].verts: field given twice"},
        {R"({"id": "m", "type": "mesh", "verts": [[0, 0, 0]], "faces": [{"smoothing": 1}]})",
         "$.objects[0].faces[0]: missing field \"verts\""},
        {R"({"id": "m", "type": "mesh", "verts": [[0, 0, 0]], "faces": [{"verts": [0, 0, 0.5]}]})",
         "$.objects[0].faces[0].verts[2]: expected a whole number from 0 to 4294967295"},
        {R"({"id": "m", "type": "mesh", "verts": [[0, 0, 0]], "faces": [{"verts": [0, 0, 0], "smoothing": -1}]})",
         "$.objects[0].faces[0].smoothing: expected a whole number from 0 to 4294967295"},
        {R"({"id": "m", "type": "mesh", "verts": [[0, 0, 0]], "faces": [{"verts": [0, 0, 0]}, {"verts": [0, 4294967295, 0]}]})",
         "$.objects[0].faces[1].verts[1]: no vertex 4294967295 among 1"},
        // Of several corners out of range, the first in the file is named.
        {R"({"id": "m", "type": "mesh", "verts": [[0, 0, 0], [1, 1, 1]],
             "faces": [{"verts": [0, 1, 0]}, {"verts": [1, 0, 3]}, {"verts": [9, 0, 0]}]})",
         "$.objects[0].faces[1].verts[2]: no vertex 3 among 2"},
        {R"({"id": "m", "type": "mesh", "verts": [[0, 0, 0]], "faces": [{"verts": [0, 0, 0]}, {"verts": [0, 0, 0]}],
             "maps": [{"channel": 1, "verts": [[0, 0, 0], [1, 1, 0]], "faces": [[0, 1, 1], [2, 0, 7]]}]})",
         "$.objects[0].maps[0].faces[1][0]: no vertex 2 among 2"},
        {R"({"id": "m", "type": "mesh", "verts": [[0, 0, 0]], "faces": [{"verts": [0, 0, 0]}, {"verts": [0, 0, 0]}],
             "maps": [{"channel": 1, "verts": [[0, 0, 0], [1, 1, 0]], "faces": [[0, 1, 1], [0, 0, 2]]}]})",
         "$.objects[0].maps[0].faces[1][2]: no vertex 2 among 2"},
        {R"({"id": "m", "type": "mesh", "verts": [[0, 0, 0]], "faces": [{"verts": [0, 0, 0]}],
             "maps": [{"channel": 1, "verts": [[0, 0, 0]], "faces": [[0, 0, 0]]},
                      {"channel": 2, "verts": [[0, 0, 0]], "faces": [[0, 0, 0], [0, 0, 0]]}]})",
         "$.objects[0].maps[1].faces: expected an array of 1"},
        // A list at a mesh list's place in another kind of object is not read as one.
        {R"({"id": "s", "type": "shape", "verts": [[0, 0, 0]]})", "$.objects[0].verts: not a field of a shape"},
        {R"({"id": "s", "type": "skin", "faces": [{"verts": [0, 0, 0]}]})", "$.objects[0].faces: not a field of a skin"},
        {R"({"id": "m", "type": "mesh", "verts": {"x": [0, 0, 0]}})", "$.objects[0].verts: expected an array"},
    };
    // ADD_FAILURE is reached only if no exception is thrown. An exception of another type is not
    // caught here, so it leaves the loop and fails the test.
    for (const auto& c : cases) {
        try {
            meshes_of(c.objects);
            ADD_FAILURE() << c.objects;
        } catch (const SceneFileError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.objects;
        }
    }
}

// Each text ends inside a bulk list, once in verts and once in faces. The fault is reported at the
// root "$" with the prefix "not valid JSON: ". Only the prefix is compared, since the rest of the
// message is the parser's.
TEST(MeshLists, TextEndingInsideAListIsBrokenJson) {
    for (const char* json : {R"({"objects": [{"id": "m", "type": "mesh", "verts": [[0, 0)",
                             R"({"objects": [{"id": "m", "type": "mesh", "faces": [{"verts": [0, 0, 0]} {)"}) {
        try {
            parse_scene(json);
            ADD_FAILURE() << json;
        } catch (const SceneFileError& e) {
            EXPECT_THAT(e.what(), ::testing::StartsWith("$: not valid JSON: ")) << json;
        }
    }
}

}  // namespace
