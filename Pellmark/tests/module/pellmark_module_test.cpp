// The built module as the host and the exporter see it: loaded by the plug-in manager, its attributes made by
// class id and read only through the interface header.
#include <gtest/gtest.h>

#include "host/interface.h"
#include "host/mtl.h"
#include "host/object_io.h"
#include "host/plugin_manager.h"
#include "host/scene.h"
#include "host/testing/panels.h"
#include "host/testing/reset.h"
#include "host/utility_obj.h"
#include "pellmark/IMaterialAttrib.h"
#include "win32/testing/files.h"
#include "win32/modules.h"
#include "win32/testing/dialogs.h"
#include "win32/testing/message_box.h"

namespace {

// The library the module reads: "building" names a shader, one uniform, one texture on channel 1,
// an opacity setting, one allowed node class and one user define, while "default" names only a
// shader.
const char* const kLibrary = R"(
materials = {
  building = {
    shader_name = "building",
    uniforms = { gloss = 0.25 },
    textures = { diffuse = { tex = "wall.dds", channel = 1, uniforms = { scale = 2 } } },
    misc = { opacity = "blend" },
    allowed_nodes = { "model::RenderNode" },
    default_user_defines = { layer = "walls" },
  },
  default = { shader_name = "standard" },
}
)";

// The module stays mapped once loaded, so its material library is read once per process: every test gives it the
// same one.
class PellmarkModule : public ::testing::Test {
protected:
    // The library is written and the configuration folder pointed at drive Q before the module
    // loads, so the file is in place whenever the module first reads it.
    void SetUp() override {
        config.write("cfg\\materials.lua", kLibrary);
        hoststub::set_dir(APP_PLUGCFG_DIR, u"Q:\\cfg");
        module = &plugins.load(KX_PELLMARK_MODULE);
    }
    // Message boxes are taken here so that a box raised in one test is not counted by the next
    // test's take_message_boxes.
    void TearDown() override {
        plugins.unload_all();
        hoststub::testing::reset_host();
        win32stub::testing::take_message_boxes();
    }

    // An attribute as the host makes one when it loads a scene.
    IMaterialAttrib* makeAttrib() {
        // The class is looked up by super class and class id, as the host does. The object comes
        // back as a ReferenceTarget and is cast down through CustAttrib, the super class it was
        // asked for, to reach the interface.
        ReferenceTarget* made = plugins.create_object(CUST_ATTRIB_CLASS_ID, MATERIAL_ATTRIB_CLASS_ID, TRUE);
        return static_cast<IMaterialAttrib*>(static_cast<CustAttrib*>(made));
    }

    // Drive Q, so the path Q:\cfg set in SetUp names the folder that config.write fills.
    win32stub::testing::TempDrive config{'Q'};
    hoststub::PluginManager plugins;
    const hoststub::PluginModule* module = nullptr;
};

// A saved attribute naming "building", with opacity mode 3 and the user uniforms "u=1;".
std::vector<BYTE> savedBuilding() {
    // Chunks are written in the order version, name, user uniforms, opacity, each closed before
    // the next begins. No texture is saved, so the texture the attribute shows after loading comes
    // from the library entry of the saved name.
    ISave isave;
    ULONG written = 0;
    const std::int32_t version = 5;
    isave.BeginChunk(0x1000);
    isave.Write(&version, 4, &written);
    isave.EndChunk();
    isave.BeginChunk(0x1010);
    isave.WriteWString(u"building");
    isave.EndChunk();
    isave.BeginChunk(0x1020);
    isave.WriteWString(u"u=1;");
    isave.EndChunk();
    const BYTE opacity = 3;
    isave.BeginChunk(0x1050);
    isave.Write(&opacity, 1, &written);
    isave.EndChunk();
    return isave.bytes();
}

TEST_F(PellmarkModule, OffersTheUtilityAndTheMaterialAttributeClasses) {
    EXPECT_EQ(module->description, u"Pellmark");
    EXPECT_EQ(module->version, 0x6D604400u);
    ASSERT_EQ(module->classes.size(), 2u);
    const struct {
        Class_ID cid;
        SClass_ID sid;
        const char16_t* name;
        const char16_t* nonLocalized;
    } expected[] = {
        {Class_ID(0x7408371E, 0x63865983), UTILITY_CLASS_ID, u"KXModelTool", u"Pellmark"},
        {MATERIAL_ATTRIB_CLASS_ID, CUST_ATTRIB_CLASS_ID, u"MaterialAttrib", u"MaterialAttrib"},
    };
    // Entry 0 must be the utility and entry 1 the attribute, the same order LibClassDesc is
    // checked against below.
    for (std::size_t i = 0; i < 2; ++i) {
        ClassDesc* cd = module->classes[i];
        EXPECT_EQ(cd->ClassID(), expected[i].cid);
        EXPECT_EQ(cd->SuperClassID(), expected[i].sid);
        EXPECT_EQ(MSTR(cd->ClassName()), expected[i].name);
        EXPECT_EQ(MSTR(cd->NonLocalizedClassName()), expected[i].nonLocalized);
        EXPECT_EQ(MSTR(cd->Category()), u"Brindlemark Plugins");
        EXPECT_TRUE(cd->IsPublic());
        EXPECT_EQ(cd->HInstance(), module->instance);
    }
    // The one utility object, whenever it is asked for.
    EXPECT_EQ(plugins.create(UTILITY_CLASS_ID, expected[0].cid), plugins.create(UTILITY_CLASS_ID, expected[0].cid));

    // Each byte of the path becomes one char16_t, which gives the right wide text only for ASCII;
    // the "C:" prefix makes it a drive path.
    const std::string posixPath = KX_PELLMARK_MODULE;  // ASCII
    const std::u16string path = u"C:" + std::u16string(posixPath.begin(), posixPath.end());
    // The manager has already loaded the module; the pointer comparisons below hold only if this
    // load reaches that same instance.
    HMODULE loaded = LoadLibraryW(path.c_str());
    ASSERT_TRUE(loaded);
    const auto classDesc = reinterpret_cast<ClassDesc* (*)(int)>(reinterpret_cast<void*>(GetProcAddress(loaded, "LibClassDesc")));
    ASSERT_TRUE(classDesc);
    EXPECT_EQ(classDesc(0), module->classes[0]);
    EXPECT_EQ(classDesc(1), module->classes[1]);
    // Indices past the last class and below zero both yield null.
    EXPECT_EQ(classDesc(2), nullptr);
    EXPECT_EQ(classDesc(-1), nullptr);
    FreeLibrary(loaded);
}

// The panel's page comes from the template that the module registered when it was attached.
TEST_F(PellmarkModule, TheUtilityPanelMakesScriptedMaterialsCool) {
    auto scene = std::make_unique<hoststub::Scene>();
    Mtl* crate = scene->create_material(u"Crate");
    hoststub::set_scene(std::move(scene));
    auto* utility = static_cast<UtilityObj*>(plugins.create(UTILITY_CLASS_ID, Class_ID(0x7408371E, 0x63865983)));
    IUtil iu;
    utility->BeginEditParams(GetCOREInterface(), &iu);
    const std::vector<hoststub::testing::RollupPage> pages = hoststub::testing::rollup_pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].title, u"Pellmark");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(pages[0].window, 1000)));
    EXPECT_TRUE(win32stub::testing::play_dialog_events(pages[0].window,
                                                       {win32stub::testing::DialogEvent::click(1000)})
                    .empty());
    utility->EndEditParams(GetCOREInterface(), &iu);
    EXPECT_TRUE(hoststub::testing::rollup_pages().empty());

    const IMaterialAttrib* attrib = nullptr;
    // A missing or empty container leaves attrib null, so the assertion fails instead of
    // dereferencing; otherwise the first attribute is taken as the material attribute.
    if (ICustAttribContainer* container = crate->GetCustAttribContainer(); container && container->GetNumCustAttribs())
        attrib = static_cast<IMaterialAttrib*>(container->GetCustAttrib(0));
    ASSERT_TRUE(attrib);
    // The click put the library's "default" entry on Crate, which had no attribute before.
    EXPECT_STREQ(attrib->getDesc()->getName(), "default");
}

TEST_F(PellmarkModule, ADescriptionIsReadThroughTheInterface) {
    IMaterialAttrib* attrib = makeAttrib();
    ASSERT_TRUE(attrib);
    const std::vector<BYTE> saved = savedBuilding();
    ILoad iload(saved);
    ASSERT_EQ(attrib->Load(&iload), IO_OK);

    const IMaterialDesc* desc = attrib->getDesc();
    EXPECT_STREQ(desc->getName(), "building");
    EXPECT_STREQ(desc->getShaderName(), "building");
    // gloss = 0.25 in the library comes back as "gloss=0.25;\r\n": no spaces, a semicolon and CRLF
    // after each uniform.
    EXPECT_STREQ(desc->getDefaultUniforms(), "gloss=0.25;\r\n");
    // User defines keep another form: spaces around =, the value quoted, no line break.
    EXPECT_STREQ(desc->getUserDefines(), "layer = \"walls\";");
    EXPECT_STREQ(desc->getUserUniforms(), "u=1;");
    EXPECT_EQ(desc->getOpacityMode(), 3u);
    // Neither the library nor the saved bytes set these three, so they are the description's own
    // values.
    EXPECT_EQ(desc->getNormals(), 1);
    EXPECT_TRUE(desc->getShadowCaster());
    EXPECT_FALSE(desc->getOnlyShadowCaster());
    ASSERT_EQ(desc->getTextureCount(), 1u);
    TextureUniform texture;
    desc->getTexture(0, texture);
    EXPECT_EQ(texture.name, "diffuse");
    EXPECT_EQ(texture.tex, "wall.dds");
    EXPECT_EQ(texture.channel, 1u);
    EXPECT_EQ(texture.uniforms, "scale=2;\r\n");
    EXPECT_THROW(desc->getTexture(1, texture), std::out_of_range);
    // Only the class listed in allowed_nodes is allowed.
    EXPECT_TRUE(attrib->isNodeAllowed("model::RenderNode"));
    EXPECT_FALSE(attrib->isNodeAllowed("model::SkinNode"));
    EXPECT_TRUE(attrib->isObjectAllowed(MATERIAL_OBJECT_SPLINE));

    // The editable and read-only pointers reach the same description, so the edits below show
    // through desc.
    IMaterialDesc* editable = attrib->getEditableDesc();
    editable->setDecal(7);
    editable->setUserUniforms("v=2;");
    EXPECT_EQ(desc->getDecal(), 7);
    EXPECT_STREQ(desc->getUserUniforms(), "v=2;");
    attrib->DeleteThis();
    EXPECT_TRUE(win32stub::testing::take_message_boxes().empty());
}

// The host saves an attribute in a scene and makes it again through the module's class descriptor.
TEST_F(PellmarkModule, AnAttributeComesBackFromASavedScene) {
    IMaterialAttrib* attrib = makeAttrib();
    const std::vector<BYTE> saved = savedBuilding();
    ILoad iload(saved);
    ASSERT_EQ(attrib->Load(&iload), IO_OK);
    // An edit made after loading, so the round trip must carry a value found in neither the saved
    // bytes nor the library.
    attrib->getEditableDesc()->setShadowCaster(false);

    const std::vector<BYTE> scene = hoststub::save_object(attrib);
    // Deleted before loading, so what comes back is a new object made through the module's class
    // descriptor.
    attrib->DeleteThis();
    hoststub::LoadedObject loaded = hoststub::load_object(scene, plugins);
    ASSERT_EQ(loaded.result, IO_OK);
    // Checked before the cast, which would otherwise treat another class as the attribute.
    ASSERT_EQ(loaded.root->ClassID(), MATERIAL_ATTRIB_CLASS_ID);
    const IMaterialDesc* desc = static_cast<IMaterialAttrib*>(static_cast<CustAttrib*>(loaded.root))->getDesc();
    EXPECT_STREQ(desc->getName(), "building");
    EXPECT_STREQ(desc->getUserUniforms(), "u=1;");
    EXPECT_EQ(desc->getOpacityMode(), 3u);
    EXPECT_FALSE(desc->getShadowCaster());
    EXPECT_EQ(desc->getTextureCount(), 1u);
    loaded.root->DeleteThis();
}

}  // namespace
