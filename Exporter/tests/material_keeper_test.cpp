/*
 * Exercises MtlKeeper, which turns a host material carrying test attribute data (TestMaterialData)
 * or a deck material into a model::PropertiesSet for a given node class and object kind. It caches
 * results and reports problems into exportErrorList. The fixture creates materials and bitmaps in
 * a stub scene, places maps into slots by label, and converts through convert, which keeps the
 * last result alive in last_. channelsOf reads the texture coordinate sets the keeper recorded for
 * a converted material. The tests cover which materials convert, texture slots and set sharing,
 * vertex format, uniform texts, error messages, node checks, caching and sharing of equal
 * materials.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "host/scene.h"
#include "host/std_mat.h"
#include "host/texmap.h"
#include "kx/exception.h"
#include "materials/map_textures.h"
#include "materials/mtl_keeper.h"
#include "materials/standard_material.h"
#include "properties.h"
#include "support/test_material_attrib.h"
#include "support/user_text_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using Channels = kx::vector<std::uint32_t>;

// The object kind used when a test gives none; node checks compare it with allowedObjects.
constexpr std::uint32_t kMesh = 0;
constexpr std::uint32_t kNone = model::kNoChannel;
// Besides Standard, the other material class that converts with attribute data; it never counts as
// two-sided.
constexpr Class_ID kAttribClass{3, 0};

// The error list without the reporting source positions ("File: <file>:<line>." cut off).
std::vector<std::string> reportedErrors() {
    // Cuts each entry at its last "File: "; an entry without one is kept whole, since rfind then
    // gives npos.
    std::vector<std::string> out;
    for (const std::string& entry : exportErrorList())
        out.push_back(entry.substr(0, entry.rfind("File: ")));
    return out;
}

class MaterialKeeperTest : public UserTextTest {
protected:
    Mtl* attribMaterial(const MSTR& name, TestMaterialData data, Class_ID cid = STANDARD_MTL_CLASS_ID) {
        Mtl* material = scene_.create_material(name, cid);
        attachMaterialAttrib(material, std::move(data));
        return material;
    }
    BitmapTex* bitmap(const MCHAR* path, int channel = 1) {
        auto* map = scene_.own(std::make_unique<BitmapTex>());
        map->SetMapName(path);
        map->SetMapChannel(channel);
        return map;
    }
    // A Standard material slot by its label.
    static void putMap(Mtl* material, const MCHAR* label, Texmap* map) {
        // Every slot whose label matches exactly gets the map; an unmatched label leaves the
        // material unchanged.
        for (int i = 0; i < material->NumSubTexmaps(); ++i) {
            if (material->GetSubTexmapSlotName(i) == label)
                material->SetSubTexmap(i, map);
        }
    }
    model::PropertiesSet* convert(Mtl* material, const char* nodeClass = "model::RenderNode",
                                  std::uint32_t kind = kMesh) {
        // Keeping the pointer in last_ keeps the material alive until the next convert, so the raw
        // pointer returned stays valid that long; a null result also drops the previous one.
        last_ = keeper_.getMaterial(material, kind, nodeClass, node_);
        return static_cast<model::PropertiesSet*>(last_.get());
    }
    Channels channelsOf(const model::BaseMaterial* material) const {
        // Seeded with 99 so a test can tell that the keeper replaced the list; for a material it
        // does not know, the list comes back empty.
        Channels out{99};
        keeper_.getTextureChannels(material, out);
        return out;
    }
    static std::vector<std::uint8_t> texCoordCounts(const model::PropertiesSet& m) {
        std::vector<std::uint8_t> out;
        // The eight texture coordinate semantics follow TexCoord0; each holds that set's component
        // count, 2 when in use and 0 otherwise.
        for (std::uint32_t k = 0; k < 8; ++k)
            out.push_back(m.vertexFormat[model::TexCoord0 + k]);
        return out;
    }

    hoststub::Scene scene_;
    // Every conversion runs for this node, whose name "Hull" appears in the node-check and deck
    // messages.
    INode* node_ = scene_.create_node(u"Hull");
    MtlKeeper keeper_;
    model::MaterialPtr last_;
};

// A null material, a Multi material (even one with attributes), a Standard material without
// attributes, an unknown class and a Shell all give null, and none of them writes an error.
TEST_F(MaterialKeeperTest, GivesNothingSilentlyForWhatItDoesNotConvert) {
    Mtl* multi = scene_.create_material(u"Multi", MULTI_CLASS_ID);
    multi->SetSubMtl(0, attribMaterial(u"Sub", {}));
    attachMaterialAttrib(multi, {});
    Mtl* plainStandard = scene_.create_material(u"Plain");
    Mtl* otherClass = attribMaterial(u"Other", {}, Class_ID(0x46, 0));
    Mtl* shell = attribMaterial(u"Shell", {}, SHELL_MTL_CLASS_ID);
    for (Mtl* material : {static_cast<Mtl*>(nullptr), multi, plainStandard, otherClass, shell})
        EXPECT_EQ(convert(material), nullptr);
    EXPECT_TRUE(exportErrorList().empty());
}

// The attribute data is copied into the material fields; the opacity mode becomes blending, and
// two-sided turns culling off (0). Without textures, no texture coordinates, tangents, uniforms or
// channel sets are produced.
TEST_F(MaterialKeeperTest, AttributeDescriptionFillsTheMaterial) {
    TestMaterialData data;
    data.shaderName = "building";
    data.depthBias = 3;
    data.decal = 2;
    data.opacityMode = 6;
    data.shadowCaster = false;
    data.onlyShadowCaster = true;
    auto* standard = static_cast<StdMat2*>(attribMaterial(u"Wall", data));
    standard->SetTwoSided(TRUE);
    model::PropertiesSet* m = convert(standard);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name, "Wall");
    EXPECT_EQ(m->materialName, "building");
    EXPECT_EQ(m->depthBias, 3);
    EXPECT_EQ(m->decal, 2);
    EXPECT_EQ(m->blending, 6u);
    EXPECT_EQ(m->shadowCaster, 0);
    EXPECT_EQ(m->onlyShadowCaster, 1);
    EXPECT_EQ(m->culling, 0);
    EXPECT_EQ(m->vertexFormat[model::Position0], 4);
    EXPECT_EQ(m->vertexFormat[model::Normal0], 3);
    EXPECT_EQ(m->vertexFormat[model::Tangent0], 0);
    EXPECT_THAT(texCoordCounts(*m), ElementsAre(0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_TRUE(m->uniforms.empty());
    EXPECT_TRUE(channelsOf(m).empty());

    // A class (3, 0) material converts too, but is never two-sided; no normals leaves NORMAL0 out.
    data.normals = 0;
    model::PropertiesSet* other = convert(attribMaterial(u"Other", data, kAttribClass));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->culling, 1);
    EXPECT_EQ(other->vertexFormat[model::Normal0], 0);
    EXPECT_TRUE(exportErrorList().empty());
}

// A Shell counts as two-sided through its sub-material 1 only; sub-material 0 is not consulted.
TEST_F(MaterialKeeperTest, TwoSidednessOfStandardAndShellMaterials) {
    auto* twoSided = static_cast<StdMat*>(scene_.create_material(u"Two"));
    twoSided->SetTwoSided(TRUE);
    Mtl* oneSided = scene_.create_material(u"One");
    Mtl* shellOverTwoSided = scene_.create_material(u"Shell", SHELL_MTL_CLASS_ID);
    shellOverTwoSided->SetSubMtl(0, oneSided);
    shellOverTwoSided->SetSubMtl(1, twoSided);
    Mtl* shellOverOneSided = scene_.create_material(u"Shell1", SHELL_MTL_CLASS_ID);
    shellOverOneSided->SetSubMtl(0, twoSided);
    shellOverOneSided->SetSubMtl(1, oneSided);
    Mtl* emptyShell = scene_.create_material(u"Shell2", SHELL_MTL_CLASS_ID);
    // Claims the Standard class without being one: never read as a Standard material.
    Mtl* impostor = scene_.own(std::make_unique<Mtl>(STANDARD_MTL_CLASS_ID));
    Mtl* attribClass = scene_.create_material(u"Three", kAttribClass);

    EXPECT_TRUE(isTwoSidedMaterial(twoSided));
    EXPECT_TRUE(isTwoSidedMaterial(shellOverTwoSided));
    // A null material, an empty Shell, an object that only claims the Standard class and the
    // attribute class all count as one-sided.
    for (Mtl* material : {static_cast<Mtl*>(nullptr), oneSided, shellOverOneSided, emptyShell, impostor, attribClass})
        EXPECT_FALSE(isTwoSidedMaterial(material));
    EXPECT_EQ(asStandardMaterial(impostor), nullptr);
    EXPECT_NE(asStandardMaterial(twoSided), nullptr);
}

TEST_F(MaterialKeeperTest, BitmapTexturesFillSlotsChannelsAndTheirSets) {
    TestMaterialData data;
    // The record labels are matched against the material's slot labels without regard to case:
    // "diffuse COLOR" finds the "Diffuse Color" slot.
    data.textures = {{"Diffuse", "diffuse COLOR", 0, ""},
                     {"NormalMap", "Bump", 0, ""},
                     {"DamageNormalMap", "Displacement", 0, ""},
                     {"Reflection", "Reflection", 0, ""},
                     {"MetRoughMap", "Glossiness", 0, ""}};
    Mtl* material = attribMaterial(u"Tank", data);
    putMap(material, u"Diffuse Color", bitmap(u"C:\\art\\Tank_Diffuse.DDS", 3));
    BitmapTex* bump = bitmap(u"maps/tank_nm.tga", 1);
    bump->GetTheUVGen()->SetTextureTiling(U_MIRROR | V_WRAP);
    bump->GetTheUVGen()->SetUScl(3, 0);
    putMap(material, u"Bump", bump);
    putMap(material, u"Displacement", bitmap(u"dmg_nm", 2));
    // A file name far longer than any fixed buffer.
    putMap(material, u"Reflection", bitmap((u"C:\\env\\" + MSTR(600, u'E') + u".dds").c_str(), 5));
    putMap(material, u"Glossiness", bitmap(u"metrough.dds", 3));

    model::PropertiesSet* m = convert(material);
    ASSERT_NE(m, nullptr);
    // Names are the file names lower-cased, without folder or extension; the slot numbers used
    // here are Diffuse 0, NormalMap 1, DamageNormalMap 10, Reflection 12 and MetRoughMap 13.
    EXPECT_EQ(m->getTexture(0).name, "tank_diffuse");
    EXPECT_EQ(m->getTexture(1).name, "tank_nm");
    EXPECT_EQ(m->getTexture(10).name, "dmg_nm");
    EXPECT_EQ(m->getTexture(12).name, std::string(600, 'e'));
    EXPECT_EQ(m->getTexture(13).name, "metrough");
    // U mirrored: mirror addressing and the U column doubled.
    EXPECT_EQ(m->getTexture(1).addressU, 4u);
    // Address mode 4 is mirror and 2 is wrap; a U tiling of 3 doubled by the mirror gives
    // matrix[0] = 6, and the V scale matrix[5] stays 1.
    EXPECT_EQ(m->getTexture(1).addressV, 2u);
    EXPECT_EQ(m->getTexture(1).matrix[0], 6.0f);
    EXPECT_EQ(m->getTexture(1).matrix[5], 1.0f);
    EXPECT_EQ(m->getTexture(0).addressU, 2u);

    // Sets in order of first use; Reflection has no channel entry, and the untransformed metal-roughness texture
    // reads channel 3 as the diffuse one does, so it shares that set.
    EXPECT_THAT(channelsOf(m), ElementsAre(3, 1, 2));
    EXPECT_THAT(m->textureChannels.entries,
                ElementsAre(0, 1, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, 2, kNone, 0));
    // Three sets in use give three coordinate semantics with 2 components each; channel 3 gives
    // set 0, channel 1 set 1, and channel 2 set 2.
    EXPECT_THAT(texCoordCounts(*m), ElementsAre(2, 2, 2, 0, 0, 0, 0, 0));
    for (model::VertexSemantic frame : {model::Tangent0, model::Binormal0, model::Tangent1, model::Binormal1})
        EXPECT_EQ(m->vertexFormat[frame], 3) << frame;
    EXPECT_TRUE(exportErrorList().empty());
}

// Textures on one channel share a set exactly when their matrices agree, whichever comes first.
TEST_F(MaterialKeeperTest, OneChannelSharesASetOnlyThroughAnEqualMatrix) {
    const struct {
        const char* name;
        float firstTiling, secondTiling, thirdOffset;
        std::vector<std::uint32_t> entries;  // Diffuse, Decal, Dirt
        std::size_t sets;
    } cases[] = {
        {"untransformed, untransformed, moved", 1, 1, 0.5f, {0, 0, 1}, 2},
        {"untransformed, tiled, moved", 1, 2, 0.5f, {0, 1, 2}, 3},
        {"tiled, untransformed, untransformed", 2, 1, 0.0f, {0, 1, 1}, 2},
        {"tiled, tiled, untransformed", 2, 2, 0.0f, {0, 0, 1}, 2},
    };
    TestMaterialData data;
    data.textures = {{"Diffuse", "Diffuse Color", 0, ""}, {"Decal", "Opacity", 0, ""}, {"Dirt", "Bump", 0, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mtl* material = attribMaterial(u"M", data);
        BitmapTex* first = bitmap(u"a.dds");
        first->GetTheUVGen()->SetUScl(c.firstTiling, 0);
        BitmapTex* second = bitmap(u"b.dds");
        second->GetTheUVGen()->SetUScl(c.secondTiling, 0);
        BitmapTex* third = bitmap(u"c.dds");
        third->GetTheUVGen()->SetUOffs(c.thirdOffset, 0);
        putMap(material, u"Diffuse Color", first);
        putMap(material, u"Opacity", second);
        putMap(material, u"Bump", third);
        model::PropertiesSet* m = convert(material);
        ASSERT_NE(m, nullptr);
        // Every set reads the same channel, so the expected list is the set count repeated with 1.
        EXPECT_EQ(channelsOf(m), Channels(c.sets, 1));
        EXPECT_EQ((std::vector<std::uint32_t>{m->textureChannels[0], m->textureChannels[3], m->textureChannels[4]}),
                  c.entries);
        for (std::size_t k = 0; k < 8; ++k)
            EXPECT_EQ(texCoordCounts(*m)[k], k < c.sets ? 2 : 0) << k;
    }
}

// Nine bitmaps on channels 1 to 9 each need their own set, one more than the eight texture
// coordinate semantics, so conversion gives null and reports it.
TEST_F(MaterialKeeperTest, NineTextureCoordinateSetsAreRefused) {
    const char* slots[] = {"Diffuse", "NormalMap", "Specular", "Decal", "Dirt", "Damage", "PuddlesMap", "SnowMap",
                           "SelfIllumination"};
    TestMaterialData data;
    Mtl* material = scene_.create_material(u"Busy");
    for (int i = 0; i < 9; ++i) {
        // Labels "Layer0" to "Layer8" are new slots, matched by the records' labels "layer0" to
        // "layer8" without regard to case.
        const MSTR label = u"Layer" + MSTR(1, char16_t(u'0' + i));
        material->AddSubTexmapSlot(label, bitmap(u"t.dds", i + 1));
        data.textures.push_back({slots[i], "layer" + std::to_string(i), 0, ""});
    }
    attachMaterialAttrib(material, data);
    EXPECT_EQ(convert(material), nullptr);
    EXPECT_THAT(reportedErrors(), ElementsAre("Too much texture coordinates channels in material: Busy. The maximal "
                                              "number of texture coordinates channels is 8.\t"));

    // Eight are fine.
    exportErrorList().clear();
    data.textures.pop_back();
    Mtl* eight = scene_.create_material(u"Eight");
    for (int i = 0; i < 8; ++i)
        eight->AddSubTexmapSlot(u"Layer" + MSTR(1, char16_t(u'0' + i)), bitmap(u"t.dds", i + 1));
    attachMaterialAttrib(eight, data);
    model::PropertiesSet* m = convert(eight);
    ASSERT_NE(m, nullptr);
    EXPECT_THAT(channelsOf(m), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
    EXPECT_THAT(texCoordCounts(*m), ElementsAre(2, 2, 2, 2, 2, 2, 2, 2));
}

// A record whose map is unusable is skipped together with its uniform text, and none of these
// skips writes an error. Only "kept", "layered" and the default "base" remain. A later record for
// a filled slot can empty that slot without adding its uniforms.
TEST_F(MaterialKeeperTest, RecordsWithoutAUsableMapAreSkippedWithTheirUniforms) {
    TestMaterialData data;
    data.defaultUniforms = "base=1";
    data.textures = {
        {"Diffuse", "Diffuse Color", 0, "kept=1"},
        {"Specular", "Specular Color", 0, "switchedOff=1"},   // slot switched off
        {"Dirt", "Opacity", 0, "noChannel=1"},                 // mapping channel 0
        {"Decal", "Glossiness", 0, "notBitmap=1"},             // a map of another class
        {"Unknown", "Nothing Here", 0, "noMap=1"},             // unknown name, but no map: skipped silently
        {"Diffuse", "Self-Illumination", 0, "secondDiffuse=1"},  // refills the filled slot with no bitmap
        {"Damage", "Bump", 1, "layer1=1"},                     // layer 1 of a plain bitmap
        {"SnowMap", "Filter Color", 1, "layered=1"},           // layer 1 of a layered map: its sub-map 2
    };
    Mtl* material = attribMaterial(u"M", data);
    putMap(material, u"Diffuse Color", bitmap(u"d.dds"));
    putMap(material, u"Specular Color", bitmap(u"s.dds"));
    // Switches off the slot the Specular record reads, so it is skipped although a bitmap is
    // placed there.
    material->SetSubTexmapOn(2, false);
    putMap(material, u"Opacity", bitmap(u"o.dds", 0));
    auto* other = scene_.own(std::make_unique<Texmap>(Class_ID(0x280, 0)));
    putMap(material, u"Glossiness", other);
    putMap(material, u"Self-Illumination", scene_.own(std::make_unique<Texmap>(Class_ID(0x280, 0))));
    putMap(material, u"Bump", bitmap(u"b.dds"));
    auto* layered = scene_.own(std::make_unique<Texmap>(Class_ID(0x280, 0)));
    for (const MCHAR* name : {u"l0.dds", u"mask0", u"snow.dds", u"mask1"})
        layered->AddSubTexmapSlot(name, bitmap(name, 4));
    putMap(material, u"Filter Color", layered);

    model::PropertiesSet* m = convert(material);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(exportErrorList().empty());
    EXPECT_FALSE(m->getTexture(0).isSet());
    EXPECT_EQ(m->getTexture(7).name, "snow");
    for (std::uint32_t slot : {2u, 3u, 4u, 5u})
        EXPECT_FALSE(m->getTexture(slot).isSet()) << slot;
    EXPECT_THAT(channelsOf(m), ElementsAre(1, 4));
    // The Diffuse slot keeps its set entry 0 even though the later record emptied its texture.
    EXPECT_EQ(m->textureChannels[0], 0u);
    EXPECT_EQ(m->textureChannels[7], 1u);
    std::vector<std::string> names;
    for (const auto& uniform : m->uniforms)
        names.push_back(uniform->name);
    // Fields reach the handlers in the parser's table order.
    EXPECT_THAT(names, UnorderedElementsAre("base", "kept", "layered"));
}

// The default text and every used record's text are parsed as one; each must still yield its
// uniform whether it ends in ';', ',', nothing, or a comment.
TEST_F(MaterialKeeperTest, UniformTextsJoinIntoOneParse) {
    TestMaterialData data;
    // Library lines end in ';'; a text without a final separator, or ending in ',', still joins.
    data.defaultUniforms = "a=1;\r\nb=vec2(1,2);\r\n";
    data.textures = {{"Diffuse", "Diffuse Color", 0, "c=3"}, {"Specular", "Specular Color", 0, "d=4,"},
                     {"Decal", "Opacity", 0, "e=5 -- comment"}};
    Mtl* material = attribMaterial(u"M", data);
    for (const MCHAR* label : {u"Diffuse Color", u"Specular Color", u"Opacity"})
        putMap(material, label, bitmap(u"x.dds"));
    model::PropertiesSet* m = convert(material);
    ASSERT_NE(m, nullptr);
    std::vector<std::string> names;
    for (const auto& uniform : m->uniforms)
        names.push_back(uniform->name);
    EXPECT_THAT(names, UnorderedElementsAre("a", "b", "c", "d", "e"));
}

// Only names already in the defaults can be set by the user text, and a user value replaces the
// default whatever its type; the unknown names are gathered into one message in their order.
TEST_F(MaterialKeeperTest, UserUniformsReplaceByNameAndUnknownOnesAreReported) {
    TestMaterialData data;
    data.defaultUniforms = "b=1; c=vec2(1, 2); d=4";
    // c changes type: the name alone decides.
    data.userUniforms = "a=2; b=7; c=9; z='x'";
    model::PropertiesSet* m = convert(attribMaterial(u"Skin", data));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->uniforms.size(), 3u);
    for (const auto& [name, value] : {std::pair{"b", 7.0f}, {"c", 9.0f}, {"d", 4.0f}}) {
        float read = 0;
        EXPECT_TRUE(model::tryGetFloat(m->uniforms, name, read)) << name;
        EXPECT_EQ(read, value) << name;
    }
    EXPECT_THAT(reportedErrors(),
                ElementsAre("The following uniforms: 'a', 'z' are ivalid. Material: Skin.\t"));
}

TEST_F(MaterialKeeperTest, UserUniformsMayUseTheStringLibrarysPatternFunctions) {
    TestMaterialData data;
    data.defaultUniforms = "b=1";
    // In Lua terms the first gfind match "1" has length 1, the gsub result "xy" has length 2 and
    // find gives 3, so b is 6.
    data.userUniforms = "b = #string.gfind('a1b22', '%d+')() + #('x y'):gsub('%s', '') + ('xyz'):find('z')";
    model::PropertiesSet* m = convert(attribMaterial(u"Finder", data));
    ASSERT_NE(m, nullptr);
    float read = 0;
    EXPECT_TRUE(model::tryGetFloat(m->uniforms, "b", read));
    EXPECT_EQ(read, 6.0f);
}

// The material still converts, with its shader name set to "dummy".
TEST_F(MaterialKeeperTest, EmptyShaderNameIsReportedAndBecomesDummy) {
    TestMaterialData data;
    data.shaderName = "";
    model::PropertiesSet* m = convert(attribMaterial(u"Nameless", data));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->materialName, "dummy");
    EXPECT_THAT(reportedErrors(), ElementsAre("Empty material name. Material: Nameless.\t"));
}

// The failing uniform handler's kx::ExtException reaches the caller, and the second attempt throws
// again, showing that the failed conversion left no cache entry.
TEST_F(MaterialKeeperTest, HandlerExceptionsPassThroughAndNothingIsCached) {
    TestMaterialData data;
    data.defaultUniforms = "g={'GLOSSINESS', 1}";
    Mtl* material = attribMaterial(u"Bad", data);
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW(convert(material), kx::ExtException);
}

// Node checks run only until one conversion succeeds. After that the cached result goes to any
// node class or object kind without a check, while a material that has only been refused is
// checked, and reported, on every call.
TEST_F(MaterialKeeperTest, NodeChecksRunUntilAConversionSucceeds) {
    TestMaterialData data;
    data.allowedNodes = {"model::RenderNode"};
    data.allowedObjects = {0};
    Mtl* first = attribMaterial(u"Glass", data);
    model::PropertiesSet* allowed = convert(first, "model::RenderNode");
    ASSERT_NE(allowed, nullptr);
    // Cached: the refused class gets it without a word.
    EXPECT_EQ(convert(first, "model::SkinNode", 1), allowed);
    EXPECT_TRUE(exportErrorList().empty());

    // Refused first: reported each time, then converted for an allowed node.
    Mtl* second = attribMaterial(u"Steel", data);
    // Each refusal names its reason: a node class not in allowedNodes, or an object kind (2) not
    // in allowedObjects.
    EXPECT_EQ(convert(second, "model::SkinNode"), nullptr);
    EXPECT_EQ(convert(second, "model::RenderNode", 2), nullptr);
    EXPECT_EQ(convert(second, "model::SkinNode"), nullptr);
    EXPECT_NE(convert(second, "model::RenderNode"), nullptr);
    EXPECT_THAT(reportedErrors(),
                ElementsAre("Can't use material 'Steel' with node 'Hull'. Reason: wrong node id(model::SkinNode).\t",
                            "Can't use material 'Steel' to node 'Hull'. Reason: node has wrong type.\t",
                            "Can't use material 'Steel' with node 'Hull'. Reason: wrong node id(model::SkinNode).\t"));
}

// Equal materials with equal channel sets share one converted result; sharing ignores the host
// material's two-sidedness and keeps the first one's culling.
TEST_F(MaterialKeeperTest, EqualMaterialsAreSharedWhenTheirChannelsAgree) {
    TestMaterialData data;
    data.textures = {{"Diffuse", "Diffuse Color", 0, ""}};
    auto make = [&](const MCHAR* name, int channel) {
        Mtl* material = attribMaterial(name, data);
        putMap(material, u"Diffuse Color", bitmap(u"wall.dds", channel));
        return material;
    };
    Mtl* a = make(u"Wall", 1);
    Mtl* sameContent = make(u"Wall", 1);
    static_cast<StdMat*>(sameContent)->SetTwoSided(TRUE);
    Mtl* otherName = make(u"Wall2", 1);
    Mtl* otherChannel = make(u"Wall", 2);

    model::PropertiesSet* shared = convert(a);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(convert(sameContent), shared);
    EXPECT_EQ(shared->culling, 1);  // the first one's
    EXPECT_NE(convert(otherName), shared);
    // The same content on another channel gives a separate result that still compares equal, with
    // its own recorded set.
    model::PropertiesSet* byChannel = convert(otherChannel);
    ASSERT_NE(byChannel, nullptr);
    EXPECT_NE(byChannel, shared);
    EXPECT_TRUE(byChannel->equals(*shared));
    EXPECT_THAT(channelsOf(shared), ElementsAre(1));
    EXPECT_THAT(channelsOf(byChannel), ElementsAre(2));

    model::PropertiesSet foreign;
    // A PropertiesSet the keeper did not produce has no recorded sets, so the seeded 99 is
    // replaced by an empty list.
    EXPECT_TRUE(channelsOf(&foreign).empty());

    // A new export starts afresh. Held here, the old material outlives the clear, so no new one can take its
    // address.
    const model::MaterialPtr held(shared);
    keeper_.clear();
    model::PropertiesSet* again = convert(a);
    // After clear the keeper neither returns nor knows the old material, so it converts again and
    // forgets the old one's sets.
    EXPECT_NE(again, shared);
    EXPECT_TRUE(channelsOf(shared).empty());
}

class DeckMaterialTest : public MaterialKeeperTest {
protected:
    // Sets every parameter of the deck's block to "C:\deck\<local name>.DDS", so each bitmap is
    // named after its parameter.
    Mtl* deck(const MSTR& name) {
        Mtl* material = scene_.create_material(name, DECK_MTL_CLASS_ID);
        IParamBlock2* block = material->GetParamBlock(0);
        for (int i = 0; i < block->NumParams(); ++i) {
            const MSTR file = u"C:\\deck\\" + block->GetLocalName(block->IndextoID(i)) + u".DDS";
            block->SetValue(block->IndextoID(i), 0, file.c_str());
        }
        return material;
    }
};

TEST_F(DeckMaterialTest, EightBitmapsOnTwoSets) {
    // A deck material converts for a class and kind that no attribute data restricts, here
    // "model::AnyNode" and 7.
    model::PropertiesSet* m = convert(deck(u"Deck"), "model::AnyNode", 7);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(exportErrorList().empty());
    EXPECT_EQ(m->materialName, "deck_material");
    EXPECT_EQ(m->name, "Deck");
    // Texture names are the parameter names lower-cased, in slot order 0 to 7; slot 8 stays empty.
    const char* names[] = {"basecolortiledmap", "normaltiledmap", "roughnessmetallictiledmap", "basecolormap",
                           "roughnessmetallicmap", "rainmaskmap", "damagemask", "damagemap"};
    for (std::uint32_t slot = 0; slot < 8; ++slot)
        EXPECT_EQ(m->getTexture(slot).name, names[slot]);
    EXPECT_FALSE(m->getTexture(8).isSet());
    // Slots 0 to 2 share set 0; slots 3, 4, 6 and 7 share set 1, and slot 5, the rain mask, is not
    // on a set.
    EXPECT_THAT(m->textureChannels.entries,
                ElementsAre(0, 0, 0, 1, 1, kNone, 1, 1, kNone, kNone, kNone, kNone, kNone));
    EXPECT_THAT(channelsOf(m), ElementsAre(1, 2));
    // Two sets on channels 1 and 2 give two coordinate semantics; the tangent frame is written
    // only for frame 0.
    EXPECT_THAT(texCoordCounts(*m), ElementsAre(2, 2, 0, 0, 0, 0, 0, 0));
    for (model::VertexSemantic s : {model::Normal0, model::Tangent0, model::Binormal0})
        EXPECT_EQ(m->vertexFormat[s], 3);
    EXPECT_EQ(m->vertexFormat[model::Tangent1], 0);
    EXPECT_EQ(m->blending, 0u);
    EXPECT_EQ(m->culling, 1);
    EXPECT_EQ(m->shadowCaster, 1);
    EXPECT_TRUE(m->uniforms.empty());
}

// Every message of the material conversion, with the setting that makes it.
TEST_F(DeckMaterialTest, EveryConversionMessage) {
    struct Case {
        const char* name;
        std::function<Mtl*()> make;
        std::vector<std::string> messages;
    };
    // Deck messages end in a space and attribute-data messages in a tab; a deck missing a
    // parameter or a usable bitmap also reports the parameter as not set, giving two entries.
    const Case cases[] = {
        {"deck without parameters",
         [&] { return scene_.own(std::make_unique<Mtl>(DECK_MTL_CLASS_ID)); },
         {"Deck material is empty. Material: '', node 'Hull'. "}},
        {"deck missing a parameter",
         [&] {
             Mtl* m = scene_.own(std::make_unique<Mtl>(DECK_MTL_CLASS_ID));
             m->SetName(u"D");
             ParamBlockDesc2 desc;
             for (int i = 0; i < 5; ++i)
                 desc.paramdefs.push_back(param_def(ParamID(i), u"p", MSTR(u"X") + char16_t(u'0' + i), TYPE_BITMAP));
             IParamBlock2* block = m->AddParamBlock(desc);
             const MCHAR* present[] = {u"BaseColorTiledMap", u"NormalTiledMap", u"RoughnessMetallicTiledMap",
                                       u"BaseColorMap", u"RoughnessMetallicMap"};
             for (int i = 0; i < 5; ++i) {
                 block->GetDesc()->paramdefs[i].local_name = present[i];
                 block->SetValue(ParamID(i), 0, u"a.dds");
             }
             return m;
         },
         {"Deck material misses 'RainMaskMap'. Material: 'D', node 'Hull'. ",
          "RainMaskMap is not set. Material: 'D', node 'Hull'. "}},
        {"deck bitmap unset",
         [&] {
             Mtl* m = deck(u"D");
             m->GetParamBlock(0)->SetValue(ParamID(6), 0, u"");
             return m;
         },
         {"'DamageMask' is not set. Material: 'D', node 'Hull'. ",
          "DamageMask is not set. Material: 'D', node 'Hull'. "}},
        {"deck bitmap without a file name",
         [&] {
             Mtl* m = deck(u"D");
             m->GetParamBlock(0)->SetValue(ParamID(0), 0, u"C:\\deck\\");
             return m;
         },
         {"'BaseColorTiledMap' is not set as bitmap. Material: 'D', node 'Hull'. ",
          "BaseColorTiledMap is not set. Material: 'D', node 'Hull'. "}},
        {"unknown texture slot",
         [&] {
             TestMaterialData data;
             data.textures = {{"Albedo", "Diffuse Color", 0, ""}};
             Mtl* m = attribMaterial(u"M", data);
             putMap(m, u"Diffuse Color", bitmap(u"a.dds"));
             return m;
         },
         {"Unknown texture slot name Albedo. Material: M. "}},
        {"node class refused",
         [&] {
             TestMaterialData data;
             data.allowedNodes = {"model::SkinNode"};
             return attribMaterial(u"M", data);
         },
         {"Can't use material 'M' with node 'Hull'. Reason: wrong node id(model::RenderNode).\t"}},
        {"object kind refused",
         [&] {
             TestMaterialData data;
             data.allowedObjects = {1};
             return attribMaterial(u"M", data);
         },
         {"Can't use material 'M' to node 'Hull'. Reason: node has wrong type.\t"}},
    };
    for (const Case& c : cases) {
        // Cleared per case so each case sees only its own messages.
        exportErrorList().clear();
        EXPECT_EQ(convert(c.make()), nullptr) << c.name;
        EXPECT_EQ(reportedErrors(), c.messages) << c.name;
    }
}

}  // namespace
