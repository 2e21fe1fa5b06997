/*
 * Tests MaterialAttrib against byte streams built by hand and against the fixture's material
 * library. The tests cover the chunk layout that Save writes and Load reads, how a loaded or
 * chosen name pulls in the library entry, and how the shadow variants resolve. They also cover
 * what the description interfaces answer, how the helpers find, make and remove attributes in a
 * material's container, cloning, and the class descriptor. chunk, wide and int32 build the
 * streams, and save and load drive the attribute through ISave and ILoad.
 */
#include "material_attrib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "host/mtl.h"
#include "material_attrib_class_desc.h"
#include "material_attrib_ops.h"
#include "pellmark_fixture.h"

namespace {

using Bytes = std::vector<BYTE>;

// A chunk is a two-byte id and a four-byte length, both little-endian, followed by the payload:
// chunk(0x1050, {2}) gives 50 10 01 00 00 00 02.
Bytes chunk(USHORT id, const Bytes& payload) {
    Bytes out{BYTE(id), BYTE(id >> 8)};
    const auto size = std::uint32_t(payload.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(BYTE(size >> (8 * i)));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// UTF-16 units and the terminating 0 unit, as the host writes strings.
Bytes wide(const std::u16string& text) {
    // For example, u"ab" gives 61 00 62 00 00 00.
    Bytes out;
    for (char16_t unit : text) {
        out.push_back(BYTE(unit));
        out.push_back(BYTE(unit >> 8));
    }
    out.insert(out.end(), {0, 0});
    return out;
}

Bytes int32(std::int32_t v) {
    // The bytes of v in the machine's own order; on a little-endian machine int32(5) is 05 00 00
    // 00.
    Bytes out(4);
    std::memcpy(out.data(), &v, 4);
    return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes save(MaterialAttrib& attrib) {
    ISave isave;
    EXPECT_EQ(attrib.Save(&isave), IO_OK);
    // Every chunk that Save opens must also be closed, or OpenChunks stays above 0.
    EXPECT_EQ(isave.OpenChunks(), 0);
    return isave.bytes();
}

IOResult load(MaterialAttrib& attrib, const Bytes& bytes) {
    // A fresh ILoad over the bytes, so every call starts at the stream's first chunk.
    ILoad iload(bytes);
    return attrib.Load(&iload);
}

class Attrib : public PellmarkTest {
protected:
    void SetUp() override {
        PellmarkTest::SetUp();
        // Loads the fixture's library, which findMaterial and setMaterialByName read in the tests
        // below.
        useLibrary();
    }
    // Deletes what a test gave the host.
    template <class T>
    T* own(T* object) {
        owned_.emplace_back(object);
        return object;
    }
    void TearDown() override {
        owned_.clear();
        PellmarkTest::TearDown();
    }

    struct Deleter {
        // Host objects are released through DeleteThis, so TearDown's clear calls it in place of
        // delete.
        void operator()(Animatable* a) const { a->DeleteThis(); }
    };
    std::vector<std::unique_ptr<Animatable, Deleter>> owned_;
};

TEST_F(Attrib, SaveWritesEachChunkInOrder) {
    MaterialAttrib attrib;
    ASSERT_TRUE(setMaterialByName(&attrib, "only_shadow"));
    attrib.desc.setUserUniforms("k=1;\r\n\xc3\xbc=2;");
    attrib.desc.setOpacityMode(0x102);  // the low byte is saved
    attrib.desc.setDepthBias(1);
    attrib.desc.setDecal(3);
    // Version 5 comes first, then name, user uniforms, opacity, depth bias, the three flag bytes
    // and the decal. "only_shadow" is written as the library name "default", and the UTF-8 ü (C3
    // BC) as the single unit U+00FC. In 0x1070 the first byte is the shadow-caster flag and the
    // third the shadow-caster-only flag, as the version-three test shows.
    EXPECT_EQ(save(attrib), join({chunk(0x1000, int32(5)), chunk(0x1010, wide(u"default")),
                                  chunk(0x1020, wide(u"k=1;\r\n\u00fc=2;")), chunk(0x1050, {2}), chunk(0x1060, {1}),
                                  chunk(0x1070, {1, 0, 1}), chunk(0x1080, {3})}));

    MaterialAttrib legacy;
    // A description never set through the library still writes every chunk, and its name is
    // written as "default".
    legacy.desc.name = "Grass";
    EXPECT_EQ(save(legacy), join({chunk(0x1000, int32(5)), chunk(0x1010, wide(u"default")), chunk(0x1020, wide(u"")),
                                  chunk(0x1050, {0}), chunk(0x1060, {0}), chunk(0x1070, {1, 0, 0}),
                                  chunk(0x1080, {0})}));
}

TEST_F(Attrib, AVersionFiveStreamTakesTheLibraryThenItsOwnChunks) {
    MaterialAttrib attrib;
    // The name chunk copies the library entry's fields, and the later chunks then override them.
    // 0x1060 is absent, so depthBias 1 comes from the entry.
    ASSERT_EQ(load(attrib, join({chunk(0x1000, int32(5)), chunk(0x1010, wide(u"building")), chunk(0x1050, {2})})),
              IO_OK);
    const MaterialDesc& building = *findMaterial("building");
    EXPECT_EQ(attrib.desc.name, "building");
    EXPECT_EQ(attrib.desc.shaderName, building.shaderName);
    EXPECT_EQ(attrib.desc.allowedNodes, building.allowedNodes);
    EXPECT_EQ(attrib.desc.depthBias, 1);
    EXPECT_EQ(attrib.desc.opacityMode, 2u);  // the library says 1
}

TEST_F(Attrib, AVersionThreeStreamSkipsItsOldChunks) {
    // 27 filler bytes for the old 0x1040 chunk; a version-three load reads this many without
    // failing, while 26 fail.
    Bytes old(27);
    for (std::size_t i = 0; i < old.size(); ++i)
        old[i] = BYTE(0x40 + i);
    MaterialAttrib attrib;
    ASSERT_EQ(load(attrib, join({chunk(0x1000, int32(3)), chunk(0x1010, wide(u"metal")), chunk(0x1030, wide(u"old")),
                                 chunk(0x1040, old), chunk(0x1020, wide(u"u=1;")), chunk(0x1099, {7, 7}),
                                 chunk(0x1070, {0, 9, 1}), chunk(0x1080, {4})})),
              IO_OK);
    // The old 0x1030 and 0x1040 chunks and the unknown 0x1099 are skipped, and the name "metal"
    // ends up as "default".
    EXPECT_EQ(attrib.desc.name, "default");
    EXPECT_EQ(attrib.desc.shaderName, findMaterial("default")->shaderName);
    EXPECT_EQ(attrib.desc.userUniforms, "u=1;");
    EXPECT_EQ(attrib.desc.shadowCaster, 0);
    EXPECT_EQ(attrib.desc.onlyShadowCaster, 1);
    EXPECT_EQ(attrib.desc.decal, 4);
    EXPECT_EQ(attrib.desc.opacityMode, 2u);  // from the library's "default"
}

TEST_F(Attrib, ARoundTripKeepsEveryField) {
    MaterialAttrib original;
    ASSERT_TRUE(setMaterialByName(&original, "building"));
    original.desc.setUserUniforms("tint={0.5,\xe2\x82\xac};");
    original.desc.setOpacityMode(6);
    original.desc.setDepthBias(0);
    original.desc.setDecal(8);
    original.desc.setShadowCaster(true);
    original.desc.setOnlyShadowCaster(false);

    MaterialAttrib loaded;
    // Loading what was saved must give every field back and save to the same bytes; textures are
    // compared by count only.
    ASSERT_EQ(load(loaded, save(original)), IO_OK);
    const MaterialAttrib::MaterialDescExt& a = original.desc;
    const MaterialAttrib::MaterialDescExt& b = loaded.desc;
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.shaderName, a.shaderName);
    EXPECT_EQ(b.defaultUniforms, a.defaultUniforms);
    EXPECT_EQ(b.userDefines, a.userDefines);
    EXPECT_EQ(b.userUniforms, a.userUniforms);
    EXPECT_EQ(b.textures.size(), a.textures.size());
    EXPECT_EQ(b.normals, a.normals);
    EXPECT_EQ(b.opacityMode, 6u);
    EXPECT_EQ(b.depthBias, 0);
    EXPECT_EQ(b.decal, 8);
    EXPECT_EQ(b.shadowCaster, 1);
    EXPECT_EQ(b.onlyShadowCaster, 0);
    EXPECT_EQ(b.allowedNodes, a.allowedNodes);
    EXPECT_EQ(b.allowedObjects, a.allowedObjects);
    EXPECT_EQ(save(loaded), save(original));
}

// The chosen name survives a library that lacks it, so saving again does not lose the artist's choice.
TEST_F(Attrib, ANameTheLibraryLacksIsKept) {
    for (bool libraryLoads : {true, false}) {
        SCOPED_TRACE(libraryLoads);
        // Forgets the list so each pass loads the library anew. In the second pass the script is
        // cut off and fails to load, which shows one message box.
        clearMaterialsList();
        if (!libraryLoads)
            config.write("cfg\\materials.lua", "materials = {");
        MaterialAttrib attrib;
        const Bytes saved = join({chunk(0x1000, int32(5)), chunk(0x1010, wide(u"tower")), chunk(0x1020, wide(u"")),
                                  chunk(0x1050, {3}), chunk(0x1060, {1}), chunk(0x1070, {0, 0, 1}),
                                  chunk(0x1080, {2})});
        // A name the library lacks still loads: the name is kept, the shader stays empty, and Save
        // gives back the same bytes.
        ASSERT_EQ(load(attrib, saved), IO_OK);
        EXPECT_EQ(attrib.desc.name, "tower");
        EXPECT_EQ(attrib.desc.shaderName, "");
        EXPECT_EQ(save(attrib), saved);
        EXPECT_EQ(boxes().size(), libraryLoads ? 0u : 1u);
    }
}

TEST_F(Attrib, AReadPastItsChunkFailsTheLoad) {
    // Each payload is shorter than what Load reads from it. The cases are: two of the four version
    // bytes, a name without its terminating unit, half a UTF-16 unit, empty one-byte fields, two
    // of the three flag bytes, 26 bytes where the old 0x1040 chunk takes 27, and one byte of the
    // 0x1030 string.
    const Bytes cases[] = {
        chunk(0x1000, {5, 0}),
        chunk(0x1010, {'a', 0, 'b'}),
        chunk(0x1020, {'a'}),
        chunk(0x1050, {}),
        chunk(0x1060, {}),
        chunk(0x1070, {1, 0}),
        chunk(0x1080, {}),
        join({chunk(0x1000, int32(3)), chunk(0x1040, Bytes(26))}),
        join({chunk(0x1000, int32(3)), chunk(0x1030, {1})}),
    };
    for (const Bytes& bytes : cases) {
        MaterialAttrib attrib;
        EXPECT_EQ(load(attrib, bytes), IO_ERROR);
    }
    MaterialAttrib attrib;
    // An empty stream loads and leaves the name empty.
    EXPECT_EQ(load(attrib, {}), IO_OK);
    EXPECT_EQ(attrib.desc.name, "");
    // Old chunks of a later version are not read.
    EXPECT_EQ(load(attrib, join({chunk(0x1000, int32(5)), chunk(0x1040, Bytes(3)), chunk(0x1080, {6})})), IO_OK);
    EXPECT_EQ(attrib.desc.decal, 6);
}

TEST_F(Attrib, SetMaterialByNameResolvesTheShadowVariants) {
    struct Case {
        const char* name;
        const char* resolved;
        std::uint8_t shadow;
        std::uint8_t onlyShadow;
    };
    // "only_shadow" resolves to "default" with both flags set, and a _no_shadow suffix to its base
    // name with both flags cleared. A plain name keeps the library's flags, and the user uniforms
    // survive each change.
    const Case cases[] = {
        {"only_shadow", "default", 1, 1},
        {"default_no_shadow", "default", 0, 0},
        {"building_no_shadow", "building", 0, 0},
        {"building", "building", 0, 1},  // the library's own flags
        {"default", "default", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MaterialAttrib attrib;
        attrib.desc.setUserUniforms("mine");
        ASSERT_TRUE(setMaterialByName(&attrib, c.name));
        EXPECT_EQ(attrib.desc.name, c.resolved);
        EXPECT_EQ(attrib.desc.shaderName, findMaterial(c.resolved)->shaderName);
        EXPECT_EQ(attrib.desc.shadowCaster, c.shadow);
        EXPECT_EQ(attrib.desc.onlyShadowCaster, c.onlyShadow);
        EXPECT_EQ(attrib.desc.userUniforms, "mine");
    }

    MaterialAttrib attrib;
    ASSERT_TRUE(setMaterialByName(&attrib, "building"));
    EXPECT_FALSE(setMaterialByName(&attrib, "metal"));  // legacy names are mapped by their readers only
    EXPECT_FALSE(setMaterialByName(&attrib, "tower"));
    // A failed choice leaves the attribute as it was.
    EXPECT_EQ(attrib.desc.name, "building");

    clearMaterialsList();
    useLibrary("materials = { building = {} }");
    // With a library that holds only building, "only_shadow" has no "default" to resolve to, so it
    // fails and shadowCaster stays 0.
    EXPECT_FALSE(setMaterialByName(&attrib, "only_shadow"));
    EXPECT_EQ(attrib.desc.shadowCaster, 0);
}

TEST_F(Attrib, TheDescriptionAnswersThroughItsInterface) {
    MaterialAttrib attrib;
    ASSERT_TRUE(setMaterialByName(&attrib, "building"));
    IMaterialAttrib& reader = attrib;
    // Node names must match exactly, and a null name is never allowed.
    EXPECT_TRUE(reader.isNodeAllowed("model::RenderNode"));
    EXPECT_FALSE(reader.isNodeAllowed("model::RenderNod"));
    EXPECT_FALSE(reader.isNodeAllowed("model::LineNode"));
    EXPECT_FALSE(reader.isNodeAllowed(nullptr));
    EXPECT_TRUE(reader.isObjectAllowed(MATERIAL_OBJECT_LINE));
    EXPECT_FALSE(reader.isObjectAllowed(MATERIAL_OBJECT_SPLINE));
    ASSERT_TRUE(setMaterialByName(&attrib, "default"));
    // "default" accepts the node name and object kind tried here.
    EXPECT_TRUE(reader.isNodeAllowed("anything"));
    EXPECT_TRUE(reader.isObjectAllowed(7));

    const IMaterialDesc& desc = *reader.getDesc();
    EXPECT_EQ(reader.getEditableDesc(), &desc);
    ASSERT_EQ(desc.getTextureCount(), 3u);
    TextureUniform out{"x", "y", 9, "z"};
    const TextureUniform& first = attrib.desc.textures[0];
    // getTexture copies into the caller's object and returns that object; index 3 of three
    // textures throws std::out_of_range.
    EXPECT_EQ(&desc.getTexture(0, out), &out);
    EXPECT_EQ(out.name, first.name);
    EXPECT_EQ(out.tex, first.tex);
    EXPECT_EQ(out.channel, first.channel);
    EXPECT_EQ(out.uniforms, first.uniforms);
    try {
        desc.getTexture(3, out);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector subscript");
    }

    // A library entry keeps no user uniforms and no opacity changes; the attribute's description does.
    MaterialDesc entry = *findMaterial("default");
    IMaterialDesc& plain = entry;
    plain.setUserUniforms("a=1;");
    plain.setOpacityMode(5);
    EXPECT_STREQ(plain.getUserUniforms(), "");
    EXPECT_EQ(plain.getOpacityMode(), 2u);
    IMaterialDesc& editable = *reader.getEditableDesc();
    editable.setUserUniforms("a=1;");
    editable.setOpacityMode(5);
    EXPECT_STREQ(editable.getUserUniforms(), "a=1;");
    EXPECT_EQ(editable.getOpacityMode(), 5u);
}

TEST_F(Attrib, AttributesOfAMaterialAreFoundMadeAndRemoved) {
    Mtl* material = own(new Mtl);
    // The helpers take null without failing: they report no attribute, make none and remove
    // nothing. Removing from a material that has no attribute does nothing.
    EXPECT_FALSE(getMaterialAttrib(material));
    EXPECT_FALSE(hasMaterialAttrib(nullptr));
    EXPECT_FALSE(getOrCreateMaterialAttrib(nullptr));
    removeMaterialAttrib(nullptr);
    removeMaterialAttrib(material);

    // A new attribute is set to "default", and a second call returns that same one.
    MaterialAttrib* made = getOrCreateMaterialAttrib(material);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->desc.name, "default");
    EXPECT_EQ(getOrCreateMaterialAttrib(material), made);
    EXPECT_TRUE(hasMaterialAttrib(material));

    ICustAttribContainer* container = material->GetCustAttribContainer();
    // The container now holds a plain attribute first, then made, then another MaterialAttrib.
    // Lookup skips the plain one and returns made, and removal takes both MaterialAttribs, leaving
    // one.
    container->InsertCustAttrib(0, new CustAttrib);
    container->AppendCustAttrib(new MaterialAttrib);
    EXPECT_EQ(getMaterialAttrib(material), made);
    removeMaterialAttrib(material);
    ASSERT_EQ(container->GetNumCustAttribs(), 1);
    EXPECT_NE(container->GetCustAttrib(0)->ClassID(), MATERIAL_ATTRIB_CLASS_ID);
    EXPECT_FALSE(hasMaterialAttrib(material));
}

// The host clones an attribute with its owner through RemapDir.
TEST_F(Attrib, ACloneCopiesTheDescriptionAndTheUserUniforms) {
    auto* attrib = own(new MaterialAttrib);
    ASSERT_TRUE(setMaterialByName(attrib, "building_no_shadow"));
    attrib->desc.setUserUniforms("mine;");
    attrib->desc.setDecal(5);

    // CloneRefHierarchy returns a base pointer, hence the cast through CustAttrib; the clone is a
    // separate object that saves to the same bytes.
    auto* cloned = own(static_cast<MaterialAttrib*>(static_cast<CustAttrib*>(CloneRefHierarchy(attrib))));
    ASSERT_TRUE(cloned);
    EXPECT_NE(cloned, attrib);
    EXPECT_EQ(cloned->ClassID(), MATERIAL_ATTRIB_CLASS_ID);
    // The clone carries the resolved name, building, not the _no_shadow name that was chosen.
    EXPECT_EQ(cloned->desc.name, "building");
    EXPECT_EQ(cloned->desc.userUniforms, "mine;");
    EXPECT_EQ(cloned->desc.decal, 5);
    EXPECT_EQ(cloned->desc.shadowCaster, 0);
    EXPECT_EQ(cloned->desc.allowedNodes, attrib->desc.allowedNodes);
    EXPECT_EQ(save(*cloned), save(*attrib));
}

TEST_F(Attrib, TheClassDescriptorMakesAttributes) {
    MaterialAttribClassDesc& cd = *getMaterialAttribClassDesc();
    EXPECT_EQ(cd.ClassID(), MATERIAL_ATTRIB_CLASS_ID);
    EXPECT_EQ(cd.SuperClassID(), CUST_ATTRIB_CLASS_ID);
    // The class name and category come from the string table through loadPellmarkString.
    EXPECT_EQ(MSTR(cd.ClassName()), u"MaterialAttrib");
    EXPECT_EQ(MSTR(cd.Category()), u"Brindlemark Plugins");
    EXPECT_TRUE(cd.IsPublic());
    // With either loading flag, Create gives an attribute with an empty name and one reference
    // slot that is null; no message box appears.
    for (BOOL loading : {FALSE, TRUE}) {
        auto* made = own(static_cast<CustAttrib*>(cd.Create(loading)));
        ASSERT_EQ(made->ClassID(), MATERIAL_ATTRIB_CLASS_ID);
        auto* attrib = static_cast<MaterialAttrib*>(made);
        EXPECT_EQ(attrib->desc.name, "");  // a new attribute is not set to a library material
        EXPECT_EQ(MSTR(attrib->GetName()), u"Material");
        MSTR name;
        attrib->GetClassName(name);
        EXPECT_EQ(name, u"Material Attributes");
        EXPECT_EQ(attrib->NumRefs(), 1);
        EXPECT_EQ(attrib->GetReference(0), nullptr);
    }
    EXPECT_TRUE(boxes().empty());
}

}  // namespace
