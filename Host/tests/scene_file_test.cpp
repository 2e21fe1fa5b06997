/*
 * Runs parse_scene on JSON texts and read_scene_file on files written to a TestFolder, then checks
 * the node tree, the materials and the app data chunks the scene holds. Most tests are tables of
 * cases run in a loop. Each refused case must throw SceneFileError, and its what() must be the
 * exact message: a JSON path such as "$.nodes[0].name", then the reason. Several tables run each
 * case through both entry points, so a text and a file must be refused with the same message.
 * chunk_bytes reads app data back as raw bytes, so the encoded form of each "appData" entry can be
 * compared byte for byte.
 */
#include "scene_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "host.h"
#include "test_folder.h"

using uvkhost::parse_scene;
using uvkhost::SceneFileError;

namespace {

// The JSON gives this owner both as hex strings ("0x6354239d", "0x4ddd9351") and as decimals
// (1666458525, 1306366801), which are the same two numbers, so both forms must land on this one
// owner.
const Class_ID owner(0x6354239d, 0x4ddd9351);

// Looks up a chunk by this owner, UTILITY_CLASS_ID and sub; the JSON's superClass 0x1020 (4128 in
// decimal) must match UTILITY_CLASS_ID for the chunk to be found.
std::string chunk_bytes(Animatable* object, DWORD sub) {
    AppDataChunk* chunk = object->GetAppDataChunk(owner, UTILITY_CLASS_ID, sub);
    return chunk ? std::string(static_cast<const char*>(chunk->data), chunk->length) : "<none>";
}

TEST(SceneFile, ReadsTheNodeTreeWithEveryField) {
    const auto scene = parse_scene(R"({
      "materials": [
        {"name": "Multi", "class": "multi", "subMaterials": [
          {"name": "Rock", "appData": [{"owner": ["0x6354239d", "0x4ddd9351"], "superClass": "0x1020", "sub": 0,
                                        "text": "Metal"}]},
          null,
          {"name": "Odd", "class": [7, 9]}]}
      ],
      "nodes": [
        {"name": "Parent", "transform": [[1,0,0],[0,1,0],[0,0,1],[10,0,0]], "children": [
          {"name": "K\u00f6rper", "transform": [[0,1,0],[-1,0,0],[0,0,1],[0,2,0]],
           "objectOffset": [[1,0,0],[0,1,0],[0,0,1],[0,0,3]],
           "hidden": true, "userProps": "TYPE = \"render\"\r\n", "wireColor": [255, 128, 1], "material": "Multi",
           "appData": [{"owner": [1666458525, 1306366801], "superClass": 4128, "sub": 11, "int32": -2},
                       {"owner": [1666458525, 1306366801], "superClass": 4128, "sub": 10, "hex": "0102aBfF"}]}]},
        {"name": "Second"}
      ]})").scene;

    // Top-level "nodes" become children of the scene's root node, in the order they are written.
    INode* root = scene->root();
    ASSERT_EQ(root->NumberOfChildren(), 2);
    INode* parent = root->GetChildNode(0);
    INode* child = parent->GetChildNode(0);
    EXPECT_EQ(MSTR(parent->GetName()), u"Parent");
    EXPECT_EQ(MSTR(child->GetName()), u"K\u00f6rper");
    EXPECT_EQ(MSTR(root->GetChildNode(1)->GetName()), u"Second");

    // Transforms are given relative to the parent; the node keeps its world transform.
    EXPECT_EQ(Point3(1, 0, 0) * child->GetNodeTM(0), Point3(10, 3, 0));
    // For the point (1,0,0) above: the child's first row maps it to (0,1,0), its translation
    // (0,2,0) gives (0,3,0), and the parent's (10,0,0) gives (10,3,0). Here the origin goes to the
    // child's world position (10,2,0), and objectOffset adds (0,0,3) on top.
    EXPECT_EQ(Point3(0, 0, 0) * child->GetObjectTM(0), Point3(10, 2, 3));
    EXPECT_TRUE(child->IsHidden());
    EXPECT_FALSE(parent->IsHidden());
    MSTR props;
    child->GetUserPropBuffer(props);
    EXPECT_EQ(props, u"TYPE = \"render\"\r\n");
    // wireColor [255, 128, 1] is packed with red in the low byte and blue in the high byte:
    // 0x0180FF.
    EXPECT_EQ(child->GetWireColor(), 0x0180FFu);

    Mtl* multi = child->GetMtl();
    ASSERT_NE(multi, nullptr);
    // "class": "multi" gives a multi material, whose subMaterials become its slots.
    EXPECT_EQ(multi->ClassID(), MULTI_CLASS_ID);
    ASSERT_EQ(multi->NumSubMtls(), 3);
    EXPECT_EQ(multi->GetSubMtl(0)->GetName(), u"Rock");
    // A null entry stays an empty slot, and it still counts in NumSubMtls, which is 3.
    EXPECT_EQ(multi->GetSubMtl(1), nullptr);
    // A class given as two numbers, [7, 9], becomes Class_ID(7, 9).
    EXPECT_EQ(multi->GetSubMtl(2)->ClassID(), Class_ID(7, 9));
    // find_material finds sub-materials by name as well as top-level ones.
    EXPECT_EQ(scene->find_material(u"Odd"), multi->GetSubMtl(2));
    std::vector<MSTR> order;
    for (Mtl* m : scene->materials())
        order.push_back(m->GetName());
    // materials() lists every material in the order the text defines it, so a multi material comes
    // before its sub-materials.
    EXPECT_THAT(order, ::testing::ElementsAre(u"Multi", u"Rock", u"Odd"));

    // A "text" chunk keeps a terminating NUL: "Metal" is stored as 6 bytes.
    EXPECT_EQ(chunk_bytes(multi->GetSubMtl(0), 0), std::string("Metal\0", 6));
    // "int32": -2 is stored as four bytes with the least significant byte first.
    EXPECT_EQ(chunk_bytes(child, 11), std::string("\xfe\xff\xff\xff", 4));
    // "hex" digits may mix upper and lower case: "0102aBfF" gives the bytes 01 02 ab ff.
    EXPECT_EQ(chunk_bytes(child, 10), std::string("\x01\x02\xab\xff", 4));
    // The parent has no appData, so it has no chunk at all.
    EXPECT_EQ(chunk_bytes(parent, 11), "<none>");
}

// An empty object is a valid scene: every top-level field may be left out.
TEST(SceneFile, EmptyObjectIsAnEmptyScene) { EXPECT_EQ(parse_scene("{}").scene->root()->NumberOfChildren(), 0); }

TEST(SceneFile, FaultsNameTheirJsonPath) {
    // The cases probe the edges of each rule. A superClass string with a space ("0x 10") is not a
    // number, and 2147483648 is one past the int32 range. Sub-materials share one name space with
    // top-level materials. A reference may only name an entry defined earlier, so a forward
    // reference and a self reference are both refused. A controller id used where an object is
    // expected is refused as well.
    const struct {
        // JSON text handed to parse_scene as a whole.
        const char* json;
        // Exact what() expected: the JSON path of the offending value, then the reason.
        const char* message;
    } cases[] = {
        {"[]", "$: expected an object"},
        {R"({"nodes": [{"name": "A"}], "extra": 1})", "$.extra: unknown field"},
        {R"({"nodes": [{"name": "A", "name": "B"}]})", "$.nodes[0].name: field given twice"},
        {R"({"nodes": [{"hidden": true}]})", "$.nodes[0]: missing field \"name\""},
        {R"({"nodes": [{"name": "A", "children": [{"name": 5}]}]})", "$.nodes[0].children[0].name: expected a string"},
        {R"({"nodes": [{"name": "A", "hidden": 1}]})", "$.nodes[0].hidden: expected true or false"},
        {R"({"nodes": [{"name": "A", "transform": [[1,0,0],[0,1,0],[0,0,1]]}]})",
         "$.nodes[0].transform: expected an array of 4"},
        {R"({"nodes": [{"name": "A", "transform": [[1,0,0],[0,1,0],[0,0,1],[0,"x",0]]}]})",
         "$.nodes[0].transform[3][1]: expected a number"},
        {R"({"nodes": [{"name": "A", "wireColor": [0, 256, 0]}]})",
         "$.nodes[0].wireColor[1]: expected a whole number from 0 to 255"},
        {R"({"nodes": [{"name": "A", "material": "Nope"}]})", "$.nodes[0].material: no material of this name"},
        {R"({"materials": [{"name": "M"}, {"name": "M"}]})",
         "$.materials[1].name: a material of this name exists already"},
        {R"({"materials": [{"name": "M", "class": "glass"}]})",
         "$.materials[0].class: expected \"standard\", \"multi\" or two numbers"},
        {R"({"nodes": [{"name": "A", "appData": [{"owner": [1, 2], "superClass": 4128, "sub": 11}]}]})",
         "$.nodes[0].appData[0]: expected exactly one of \"int32\", \"text\" and \"hex\""},
        {R"({"nodes": [{"name": "A", "appData": [{"owner": [1, 2], "superClass": 4128, "sub": 1, "int32": 1, "text": "x"}]}]})",
         "$.nodes[0].appData[0]: expected exactly one of \"int32\", \"text\" and \"hex\""},
        {R"({"nodes": [{"name": "A", "appData": [{"owner": [1, 2], "superClass": 4128, "sub": -1, "int32": 1}]}]})",
         "$.nodes[0].appData[0].sub: expected a whole number from 0 to 4294967295"},
        {R"({"nodes": [{"name": "A", "appData": [{"owner": [1, 2], "superClass": "0x 10", "sub": 1, "int32": 1}]}]})",
         "$.nodes[0].appData[0].superClass: expected a whole number from 0 to 4294967295"},
        {R"({"nodes": [{"name": "A", "appData": [{"owner": [1, 2], "superClass": 1, "sub": 1, "int32": 2147483648}]}]})",
         "$.nodes[0].appData[0].int32: expected a whole number from -2147483648 to 2147483647"},
        {R"({"nodes": [{"name": "A", "appData": [{"owner": [1, 2], "superClass": 1, "sub": 1, "hex": "abc"}]}]})",
         "$.nodes[0].appData[0].hex: expected pairs of hexadecimal digits"},
        {R"({"materials": [{"name": "M", "subMaterials": [{"name": "S", "appData": 3}]}]})",
         "$.materials[0].subMaterials[0].appData: expected an array"},
        {R"({"materials": [{"name": "M", "subMaterials": [null, {"name": "S"}]}, {"name": "S"}]})",
         "$.materials[1].name: a material of this name exists already"},
        {R"({"materials": [null]})", "$.materials[0]: expected an object"},
        {R"({"nodes": [{"name": "A", "children": [null]}]})", "$.nodes[0].children[0]: expected an object"},
        // The tree keeps texts as C strings: a NUL would silently cut them.
        {R"({"nodes": [{"name": "A\u0000B"}]})", "$.nodes[0].name: a NUL character in the text"},
        {R"({"nodes": [{"name": "A", "appData": [{"owner": [1, 2], "superClass": 1, "sub": 1, "text": "x\u0000"}]}]})",
         "$.nodes[0].appData[0].text: a NUL character in the text"},
        {R"({"nodes": [{"name": "A"}, {"na\u0000me": "B"}]})", "$.nodes[1]: a NUL character in a field name"},
        // Host settings.
        {R"({"version": "1.2.3"})", "$.version: expected four whole numbers from 0 to 65535 joined by '.'"},
        {R"({"version": "1.2.3.4.5"})", "$.version: expected four whole numbers from 0 to 65535 joined by '.'"},
        {R"({"version": "1.2.3.x"})", "$.version: expected four whole numbers from 0 to 65535 joined by '.'"},
        {R"({"version": "1..3.4"})", "$.version: expected four whole numbers from 0 to 65535 joined by '.'"},
        {R"({"version": "1.2.3.65536"})", "$.version: expected four whole numbers from 0 to 65535 joined by '.'"},
        {R"({"time": {"ticksPerFrame": 0}})", "$.time.ticksPerFrame: expected a whole number from 1 to 4800"},
        {R"({"folders": [{"id": 4}]})", "$.folders[0]: missing field \"path\""},
        {R"({"folders": [{"id": 4, "path": "C:\\help"}, {"id": 9, "path": "C:\\cfg"}]})",
         "$.folders[1].id: the plug-in configuration folder is the host's setting, not the scene's"},
        {R"({"nodes": [{"name": "A", "id": "a"}], "selection": ["a", "b"]})",
         "$.selection[1]: names no node defined before it"},
        // Ids: one name space, each defined once, each reference to an earlier entry of the right kind.
        {R"({"controllers": [{"id": "x", "type": "float"}], "maps": [{"id": "x"}]})", "$.maps[0].id: an id given before"},
        {R"({"nodes": [{"name": "A", "id": "a", "children": [{"name": "B", "id": "a"}]}]})",
         "$.nodes[0].children[0].id: an id given before"},
        {R"({"nodes": [{"name": "A", "object": "nope"}]})", "$.nodes[0].object: names no object defined before it"},
        {R"({"objects": [{"id": "d", "type": "derived", "base": "m"}, {"id": "m", "type": "mesh"}]})",
         "$.objects[0].base: names no object defined before it"},
        {R"({"objects": [{"id": "d", "type": "derived", "base": "d"}]})",
         "$.objects[0].base: names no object defined before it"},
        {R"({"objects": [{"id": "m", "type": "mesh"}, {"id": "d", "type": "derived", "base": "m", "modifiers": ["m"]}]})",
         "$.objects[1].modifiers[0]: names no modifier defined before it"},
        {R"({"controllers": [{"id": "f", "type": "float"}], "nodes": [{"name": "A", "object": "f"}]})",
         "$.nodes[0].object: names no object defined before it"},
        {R"({"objects": [{"id": "l", "type": "light", "projectorMap": "nope"}], "maps": [{"id": "m"}]})",
         "$.objects[0].projectorMap: names no map defined before it"},
        // Meshes: every index names an existing vertex, every list has the length its mesh asks.
        {R"({"objects": [{"id": "m", "type": "mesh", "verts": [[0,0,0]], "faces": [{"verts": [0,0,1]}]}]})",
         "$.objects[0].faces[0].verts[2]: no vertex 1 among 1"},
        {R"({"objects": [{"id": "m", "type": "mesh", "faces": [{"verts": [0,0,0]}]}]})",
         "$.objects[0].faces[0].verts[0]: no vertex 0 among 0"},
        {R"({"objects": [{"id": "m", "type": "mesh", "verts": [[0,0,0]], "faces": [{"verts": [0,0,0], "materialId": 65536}]}]})",
         "$.objects[0].faces[0].materialId: expected a whole number from 0 to 65535"},
        {R"({"objects": [{"id": "m", "type": "mesh", "verts": [[0,0,0]], "faces": [{"verts": [0,0,0]}],
             "maps": [{"channel": 1, "verts": [[0,0,0]], "faces": []}]}]})",
         "$.objects[0].maps[0].faces: expected an array of 1"},
        {R"({"objects": [{"id": "m", "type": "mesh", "verts": [[0,0,0]], "faces": [{"verts": [0,0,0]}],
             "maps": [{"channel": 1, "verts": [[0,0,0]], "faces": [[0,5,0]]}]}]})",
         "$.objects[0].maps[0].faces[0][1]: no vertex 5 among 1"},
        {R"({"objects": [{"id": "m", "type": "mesh", "maps": [{"channel": 1, "verts": [], "faces": []},
                                                             {"channel": 1, "verts": [], "faces": []}]}]})",
         "$.objects[0].maps[1].channel: a channel given before"},
        {R"({"objects": [{"id": "m", "type": "mesh", "maps": [{"channel": 100, "verts": [], "faces": []}]}]})",
         "$.objects[0].maps[0].channel: expected a whole number from 0 to 99"},
        {R"({"objects": [{"id": "m", "type": "mesh", "verts": [[0,0,0], [1,0,0]], "normals": [{"normals": []}]}]})",
         "$.objects[0].normals: expected an array of 2"},
        // Objects and their kinds.
        {R"({"objects": [{"id": "m", "type": "cube"}]})",
         "$.objects[0].type: expected \"mesh\", \"shape\", \"helper\", \"light\", \"derived\" or \"skin\""},
        {R"({"objects": [{"id": "m", "type": "mesh", "box": [[0,0,0],[1,1,1]]}]})", "$.objects[0].box: not a field of a mesh"},
        {R"({"objects": [{"id": "h", "type": "helper", "class": "box"}]})",
         "$.objects[0].class: expected \"dummy\", \"point\" or two numbers"},
        {R"({"objects": [{"type": "helper"}]})", "$.objects[0]: missing field \"id\""},
        {R"({"objects": [{"id": "s", "type": "shape", "curves": [{"knots": [{"in": [0,0,0]}]}]}]})",
         "$.objects[0].curves[0].knots[0]: missing field \"point\""},
        {R"({"objects": [{"id": "s", "type": "skin", "bones": ["a"], "weights": [{"node": "a", "vertices": [[[1, 0.5]]]}]}],
             "nodes": [{"name": "A", "id": "a"}]})",
         "$.objects[0].weights[0].vertices[0][0][0]: no bone 1 among 1"},
        {R"({"objects": [{"id": "s", "type": "skin", "weights": [{"node": "b", "vertices": []}]}]})",
         "$.objects[0].weights[0].node: names no node defined before it"},
        // Controllers.
        {R"({"controllers": [{"id": "c", "type": "float", "keys": [{"time": 10, "value": 1}, {"time": 10, "value": 2}]}]})",
         "$.controllers[0].keys[1].time: keys must follow each other in time"},
        {R"({"controllers": [{"id": "c", "type": "rotation", "value": [0, 0, 1]}]})",
         "$.controllers[0].value: expected an array of 4"},
        {R"({"controllers": [{"id": "c", "type": "float", "class": [1, 2]}]})",
         "$.controllers[0]: expected exactly one of \"type\" and \"class\""},
        {R"({"controllers": [{"id": "c", "type": "float", "position": "c"}]})",
         "$.controllers[0].position: only a \"prs\" controller has parts"},
        {R"({"controllers": [{"id": "r", "type": "rotation"}, {"id": "c", "type": "prs", "position": "r"}]})",
         "$.controllers[1].position: expected a position controller"},
        {R"({"controllers": [{"id": "c", "type": "quaternion"}]})",
         "$.controllers[0].type: expected \"float\", \"onOff\", \"point3\", \"position\", \"rotation\", \"scale\" or \"prs\""},
        {R"({"controllers": [{"id": "c", "class": [1, 2], "superClass": "0x9003"}]})",
         "$.controllers[0].class: no loaded plug-in makes objects of this class and super class"},
        {R"({"controllers": [{"id": "c", "type": "float", "data": ""}]})",
         "$.controllers[0].data: only a plug-in object (\"class\") has this field"},
        {R"({"controllers": [{"id": "c", "type": "prs"}], "nodes": [{"name": "A", "transform": [[1,0,0],[0,1,0],[0,0,1],[0,0,0]], "controller": "c"}]})",
         "$.nodes[0].controller: a node has a transform or a controller, not both"},
        {R"({"controllers": [{"id": "c", "type": "position"}], "nodes": [{"name": "A", "controller": "c"}]})",
         "$.nodes[0].controller: expected a transform controller"},
        {R"({"controllers": [{"id": "c", "type": "prs"}], "nodes": [{"name": "A", "visibility": "c"}]})",
         "$.nodes[0].visibility: expected a float controller"},
        // Materials and maps.
        {R"({"materials": [{"name": "M", "class": "multi", "twoSided": true}]})",
         "$.materials[0].twoSided: only a standard material has this field"},
        {R"({"materials": [{"name": "M", "class": "multi", "subTexmaps": [{"slot": "Diffuse Color", "amount": 50}]}]})",
         "$.materials[0].subTexmaps[0].amount: only the map slots of a standard material have an amount"},
        {R"({"maps": [{"id": "m", "class": [1, 2], "file": "a.png"}]})", "$.maps[0].file: only a bitmap map has a file"},
        {R"({"maps": [{"id": "m", "channel": -1}]})", "$.maps[0].channel: expected a whole number from 0 to 99"},
        {R"({"materials": [{"name": "M", "paramBlocks": [{"id": 0, "name": "maps"}]}]})",
         "$.materials[0].paramBlocks[0].name: the object has a block of this id: name only its parameters"},
        {R"({"materials": [{"name": "M", "paramBlocks": [{"id": 0, "params": [{"id": 9}]}]}]})",
         "$.materials[0].paramBlocks[0].params[0].id: the block has no parameter of this id"},
        {R"({"materials": [{"name": "M", "paramBlocks": [{"id": 0, "params": [{"id": 0, "name": "x"}]}]}]})",
         "$.materials[0].paramBlocks[0].params[0].name: unknown field"},
        {R"({"materials": [{"name": "M", "paramBlocks": [{"id": 0, "params": [{"id": 0, "values": [1,2,3,4,5,6,7,8,9,10,11,12,13]}]}]}]})",
         "$.materials[0].paramBlocks[0].params[0].values: more values than the parameter has entries"},
        {R"({"materials": [{"name": "M", "paramBlocks": [{"id": 5, "name": "b", "params": [{"id": 1, "name": "c", "type": "rgba", "values": [1]}]}]}]})",
         "$.materials[0].paramBlocks[0].params[0].values[0]: expected an array"},
        {R"({"materials": [{"name": "M", "paramBlocks": [{"id": 5, "name": "b", "params": [{"id": 1, "name": "c", "type": "float"}, {"id": 1, "name": "d", "type": "int"}]}]}]})",
         "$.materials[0].paramBlocks[0].params[1].id: a parameter id given before"},
        {R"({"materials": [{"name": "M", "paramBlocks": [{"id": 5, "name": "b", "params": [{"id": 1, "name": "c", "type": "double"}]}]}]})",
         "$.materials[0].paramBlocks[0].params[0].type: expected \"float\", \"int\", \"bool\", \"rgba\", \"point3\", \"string\", \"texmap\" or \"bitmap\""},
        {R"({"controllers": [{"id": "f", "type": "float"}],
             "materials": [{"name": "M", "paramBlocks": [{"id": 5, "name": "b", "params": [{"id": 1, "name": "c", "type": "string", "controllers": ["f"]}]}]}]})",
         "$.materials[0].paramBlocks[0].params[0].controllers[0]: this entry takes no controller"},
        // A controller gives a value of its own kind: a colour read from a float controller would overrun it.
        {R"({"controllers": [{"id": "f", "type": "float"}, {"id": "p", "type": "point3"}],
             "materials": [{"name": "M", "paramBlocks": [{"id": 5, "name": "b", "params": [
               {"id": 1, "name": "c", "type": "rgba", "controllers": ["p", "f"], "values": [[0, 0, 0], [1, 1, 1]]}]}]}]})",
         "$.materials[0].paramBlocks[0].params[0].controllers[1]: expected a point3 controller"},
        {R"({"controllers": [{"id": "p", "type": "point3"}],
             "materials": [{"name": "M", "paramBlocks": [{"id": 5, "name": "b", "params": [
               {"id": 1, "name": "c", "type": "float", "controllers": [null, "p"], "values": [0, 1]}]}]}]})",
         "$.materials[0].paramBlocks[0].params[0].controllers[1]: expected a float controller"},
    };
    for (const auto& c : cases) {
        try {
            // Each case must throw; if it returns, the case is reported as a failure.
            parse_scene(c.json);
            ADD_FAILURE() << c.json;
        } catch (const SceneFileError& e) {
            // The message must match in full, so a change to the path or the wording breaks the
            // case.
            EXPECT_STREQ(e.what(), c.message) << c.json;
        }
    }
}

// A file is UTF-8: a text or field name that is not, or that escapes half of a surrogate pair, is refused from a
// text and from a file with the same message; every Unicode character, written or escaped, is taken.
TEST(SceneFile, TextsAreUnicode) {
    // The start of one node with one text chunk (sub 1), left open so that text() and key() can
    // close it with the value under test.
    const std::string node = R"({"nodes": [{"name": "A", "appData": [{"owner": ["0x6354239d", "0x4ddd9351"], )"
                             R"("superClass": "0x1020", "sub": 1, )";
    // Puts t, unescaped, into the chunk's "text" value and closes the node, the nodes array and
    // the scene.
    const auto text = [&](const std::string& t) { return node + R"("text": ")" + t + "\"}]}]}"; };
    // Adds a valid "text": "x" and then an extra field named k, so only the field name can be at
    // fault.
    const auto key = [&](const std::string& k) { return node + R"("text": "x", ")" + k + "\": 1}]}]}"; };
    // A fault in a field name is reported at the path of the entry holding it, not at a path of
    // its own.
    const std::string inText = "$.nodes[0].appData[0].text: ", inKey = "$.nodes[0].appData[0]: ";
    const std::string badUtf8 = "invalid UTF-8 in the text", badUtf8Key = "invalid UTF-8 in a field name";
    const std::string unpaired = "an unpaired surrogate escape in the text";
    const std::string unpairedKey = "an unpaired surrogate escape in a field name";
    const struct {
        std::string json;
        std::string message;
    } refused[] = {
        {text("\\ud800"), inText + unpaired},
        {text("a\\ud800b"), inText + unpaired},
        {text("\\udc00"), inText + unpaired},
        {text("\\ud800\\u0041"), inText + unpaired},
        {text("\\ud800\\ud800\\udc00"), inText + unpaired},
        {text("\\udc00\\ud800"), inText + unpaired},
        {text("\\ud800\\n"), inText + unpaired},
        {text("\\\\ud800\\udfff"), inText + unpaired},  // an escaped backslash, then a lone low half
        {text(R"(\"\\\"\ud800)"), inText + unpaired},
        {key("\\udbff"), inKey + unpairedKey},
        {text("\x80"), inText + badUtf8},
        {text("a\xC3"), inText + badUtf8},
        {text("\xC3\x28"), inText + badUtf8},
        {text("\xC0\x80"), inText + badUtf8},          // overlong
        {text("\xE0\x9F\xBF"), inText + badUtf8},      // overlong
        {text("\xED\xA0\x80"), inText + badUtf8},      // a surrogate
        {text("\xF4\x90\x80\x80"), inText + badUtf8},  // past U+10FFFF
        {text("\xF8\x88\x80\x80\x80"), inText + badUtf8},
        {text("\xFF"), inText + badUtf8},
        {key("\xE2\x82"), inKey + badUtf8Key},
    };
    const TestFolder folder;
    for (const auto& c : refused) {
        // All cases write to the same file name, and each write replaces the last case's text.
        const std::string file = folder.write("scene.json", c.json);
        // Each case is read first from the text, then from the file, and both must give the same
        // message.
        for (const bool fromFile : {false, true}) {
            try {
                if (fromFile)
                    uvkhost::read_scene_file(file, hoststub::PluginManager());
                else
                    parse_scene(c.json);
                ADD_FAILURE() << c.json << (fromFile ? " from a file" : " from a text");
            } catch (const SceneFileError& e) {
                EXPECT_EQ(e.what(), c.message) << c.json << (fromFile ? " from a file" : " from a text");
            }
        }
    }

    // Characters of every length, escaped and written, an escaped backslash before "ud800", and escaped quotes.
    const std::string chars = "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF \xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF \xED\x9F\xBF";
    // written is placed as the chunk's text, and read is the bytes the chunk must then hold, not
    // counting the NUL.
    const struct {
        std::string written;
        std::string read;
    } taken[] = {
        {"\\ud83d\\ude00 \\udbff\\udfff \\u00e9\\u20ac\\uffff \\ud7ff", chars},
        {chars, chars},
        {"\\\\ud800", "\\ud800"},
        {R"(\"\\\"\ud83d\ude00)", "\"\\\"\xF0\x9F\x98\x80"},
    };
    // The third row shows that an escaped backslash before "ud800" leaves a literal backslash and
    // the letters "ud800". The fourth row shows that escaped quotes and backslashes next to a
    // surrogate pair are decoded separately.
    for (const auto& c : taken) {
        const auto scene = parse_scene(text(c.written)).scene;
        // The stored text ends with one NUL, as every text chunk does.
        EXPECT_EQ(chunk_bytes(scene->root()->GetChildNode(0), 1), c.read + std::string(1, '\0')) << c.written;
    }
}

TEST(SceneFile, ALeadingByteOrderMarkIsSkipped) {
    // The three bytes EF BB BF at the very start are the UTF-8 byte-order mark; they are dropped
    // before parsing.
    const auto scene = parse_scene("\xEF\xBB\xBF{\"nodes\": [{\"name\": \"A\"}]}").scene;
    EXPECT_EQ(MSTR(scene->root()->GetChildNode(0)->GetName()), u"A");
}

TEST(SceneFile, BrokenJsonIsReported) {
    // The texts are: cut off inside an array, text after the value, a NUL and more text after the
    // value, an empty text, a byte-order mark after whitespace, and two byte-order marks. Only one
    // mark, and only at offset 0, is skipped.
    for (const std::string& json : std::vector<std::string>{"{\"nodes\": [", "{} trailing", std::string("{}\0{", 4), "",
                                                            " \xEF\xBB\xBF{}", "\xEF\xBB\xBF\xEF\xBB\xBF{}"}) {
        try {
            parse_scene(json);
            ADD_FAILURE() << json;
        } catch (const SceneFileError& e) {
            // Syntax faults all sit at "$" with one prefix; only that prefix is checked, not the
            // parser's own detail.
            EXPECT_THAT(e.what(), ::testing::StartsWith("$: not valid JSON: ")) << json;
        }
    }
}

// The message gives only the reason, not the path. For a missing file the reason is the system's
// error text.
TEST(SceneFile, UnreadableFilesGiveTheReason) {
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {KX_TEST_DATA_DIR "/no-such-scene.json", "cannot read the scene file: No such file or directory"},
        {KX_TEST_DATA_DIR, "is a folder, not a scene file"},
        {"/dev/null", "is not a regular file"},
    };
    for (const auto& c : cases) {
        try {
            uvkhost::read_scene_file(c.path, hoststub::PluginManager());
            ADD_FAILURE() << c.path;
        } catch (const SceneFileError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.path;
        }
    }
}

// Nodes nested as deep as the nesting limit allows, each moved by (0, 0, 1) from its parent, a transform on the
// deepest one too.
TEST(SceneFile, NodesNestedToTheLimitLoadInOrder) {
    // With the outer object at depth 1 and the "nodes" array at depth 2, node number L sits at
    // depth 2L+1. The rows of its transform sit at 2L+3, which is 9999 for L = 4998, within the
    // limit.
    const std::size_t levels = 4998;
    std::string json = R"({"nodes": [)";
    for (std::size_t i = 0; i < levels; ++i)
        json += R"({"name": "n", "transform": [[1,0,0],[0,1,0],[0,0,1],[0,0,1]], "children": [)";
    for (std::size_t i = 0; i < levels; ++i)
        json += "]}";
    // A sibling after all the levels are closed shows that reading goes on in the right place once
    // the deep nesting ends.
    json += R"(, {"name": "after"}]})";

    const auto scene = parse_scene(json).scene;
    ASSERT_EQ(scene->root()->NumberOfChildren(), 2);
    EXPECT_EQ(MSTR(scene->root()->GetChildNode(1)->GetName()), u"after");
    INode* deepest = scene->root()->GetChildNode(0);
    std::size_t depth = 1;
    // Walks down the chain of single children; the deepest node has none, which ends the walk with
    // depth equal to the number of levels.
    for (; deepest->NumberOfChildren() == 1; ++depth)
        deepest = deepest->GetChildNode(0);
    EXPECT_EQ(depth, levels);
    // Each node moves its origin by (0, 0, 1) relative to its parent, so the deepest node's origin
    // lands at z = 4998.
    EXPECT_EQ(Point3(0, 0, 0) * deepest->GetNodeTM(0), Point3(0, 0, float(levels)));
}

// One level deeper, the rows of the deepest node's transform or object offset pass the nesting limit: the file is
// refused with the same message whether it is read from a text or from a file, however its lists are read.
TEST(SceneFile, ListsOfTheDeepestNodePastTheLimitAreRefused) {
    // One level more than the test above: the field's array sits at depth 2*4999+2 = 10000, still
    // within the limit, and its first row at 10001, past it.
    const std::size_t levels = 4999;
    const TestFolder folder;
    for (const std::string field : {"transform", "objectOffset"}) {
        // path follows the JSON path the error must name, one ".children[0]" per level above the
        // deepest node.
        std::string json = R"({"nodes": [)", path = "$.nodes[0]";
        for (std::size_t i = 1; i < levels; ++i) {
            json += R"({"name": "n", "children": [)";
            path += ".children[0]";
        }
        // The deepest node has no children, so its transform or offset rows are the deepest values
        // in the text.
        json += R"({"name": "deepest", ")" + field + R"(": [[1,0,0],[0,1,0],[0,0,1],[0,0,1]]})";
        for (std::size_t i = 1; i < levels; ++i)
            json += "]}";
        // Closes the "nodes" array and the outer object.
        json += "]}";
        // The refusal names the first row, the first value that passes the limit.
        const std::string message = path + "." + field + "[0]: nested deeper than 10000 levels";
        const std::string file = folder.write("deep.json", json);
        for (const bool fromFile : {false, true}) {
            try {
                if (fromFile)
                    uvkhost::read_scene_file(file, hoststub::PluginManager());
                else
                    parse_scene(json);
                ADD_FAILURE() << field << (fromFile ? " from a file" : " from a text");
            } catch (const SceneFileError& e) {
                // Comparing const char* with std::string compares the texts, not the pointers.
                EXPECT_TRUE(e.what() == message) << field << (fromFile ? " from a file" : " from a text");
            }
        }
    }
}

}  // namespace
