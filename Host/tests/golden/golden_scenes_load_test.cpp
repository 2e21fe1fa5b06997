// The example scenes load with the plug-ins their objects come from, and those objects come back whole from their
// saved data: each material attribute finds its library entry, each argument controller its keyed entries.
#include <gtest/gtest.h>

#include <string>

#include "drive_path.h"
#include "golden_plugins.h"
#include "host.h"
#include "host/plugin_manager.h"
#include "host/std_mat.h"
#include "host/testing/reset.h"
#include "host/texmap.h"
#include "host/text.h"
#include "host/tri_object.h"
#include "kivrel/IKivrel.h"
#include "pellmark/IMaterialAttrib.h"
#include "scene_file.h"

namespace {

class GoldenScenesLoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plugins().load(golden::pluginFolder + "/Pellmark.so");
        plugins().load(golden::pluginFolder + "/Kivrel.so");
    }
    static void TearDownTestSuite() { plugins().unload_all(); }
    void SetUp() override { hoststub::set_dir(APP_PLUGCFG_DIR, uvkhost::drive_form(golden::configFolder)); }
    void TearDown() override { hoststub::testing::reset_host(); }

    static hoststub::PluginManager& plugins() {
        static hoststub::PluginManager manager;
        return manager;
    }
};

bool isArgumentController(Control* c) {
    if (!c)
        return false;
    const Class_ID cid = c->ClassID();
    for (const Class_ID& kind : {KIVREL_FLOAT_CLASS_ID, KIVREL_POINT3_CLASS_ID, KIVREL_POSITION_CLASS_ID,
                                 KIVREL_ROTATION_CLASS_ID, KIVREL_SCALE_CLASS_ID, KIVREL_VISIBILITY_CLASS_ID})
        if (cid == kind)
            return true;
    return false;
}

struct Found {
    int attributes = 0;
    int argumentControllers = 0;
};

void checkMaterial(Mtl* material, Found& found) {
    if (!material)
        return;
    for (int i = 0; i < material->NumSubMtls(); ++i)
        checkMaterial(material->GetSubMtl(i), found);
    ICustAttribContainer* attribs = material->GetCustAttribContainer();
    for (int i = 0; attribs && i < attribs->GetNumCustAttribs(); ++i) {
        CustAttrib* attrib = attribs->GetCustAttrib(i);
        if (!attrib || attrib->ClassID() != MATERIAL_ATTRIB_CLASS_ID)
            continue;
        ++found.attributes;
        const IMaterialDesc* desc = static_cast<IMaterialAttrib*>(attrib)->getDesc();
        ASSERT_NE(desc, nullptr);
        EXPECT_STRNE(desc->getShaderName(), "") << hoststub::to_utf8(material->GetName()) << ": "
                                                << desc->getName() << " is not in the library";
    }
}

void checkController(Control* c, const std::string& node, Found& found) {
    if (!isArgumentController(c))
        return;
    ++found.argumentControllers;
    auto* argument = static_cast<IKivrel*>(c);
    ASSERT_GT(argument->GetControllerCount(), 0) << node;
    for (int i = 0; i < argument->GetControllerCount(); ++i) {
        EXPECT_GE(argument->GetEntryArgument(i), 0) << node;
        ASSERT_NE(argument->GetController(i), nullptr) << node;
        EXPECT_GT(argument->GetController(i)->NumKeys(), 0) << node;
    }
}

void checkNode(INode* node, Found& found) {
    const std::string name = hoststub::to_utf8(node->GetName());
    checkMaterial(node->GetMtl(), found);
    if (Control* tm = node->GetTMController()) {
        checkController(tm->GetPositionController(), name, found);
        checkController(tm->GetRotationController(), name, found);
        checkController(tm->GetScaleController(), name, found);
    }
    checkController(node->GetVisController(), name, found);
    for (int i = 0; i < node->NumberOfChildren(); ++i)
        checkNode(node->GetChildNode(i), found);
}

TEST_F(GoldenScenesLoad, PluginObjectsComeBackFromTheirSavedData) {
    const struct {
        const char* scene;
        int attributes;
        int argumentControllers;
    } cases[] = {{"hangar", 2, 0},  {"rig", 1, 0},      {"controls", 6, 3},
                 {"beacons", 3, 0}, {"workshop", 1, 0}, {"crate", 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        uvkhost::SceneFile file;
        ASSERT_NO_THROW(file = uvkhost::read_scene_file(golden::scenePath(c.scene), plugins()));
        Found found;
        checkNode(file.scene->root(), found);
        // Counted per use: a material shared by several nodes counts once for each.
        EXPECT_EQ(found.attributes, c.attributes);
        EXPECT_EQ(found.argumentControllers, c.argumentControllers);
    }
}

TEST_F(GoldenScenesLoad, TheWorkshopHoldsWhatItsCommentSays) {
    uvkhost::SceneFile file;
    ASSERT_NO_THROW(file = uvkhost::read_scene_file(golden::scenePath("workshop"), plugins()));
    const hoststub::Scene& scene = *file.scene;
    INode* crate = scene.find_node(u"Crate01");
    ASSERT_NE(crate, nullptr);
    const Point3 halfway = Point3(0, 0, 0) * crate->GetNodeTM(2400);
    EXPECT_NEAR(halfway.x, 50, 1e-4);
    EXPECT_NEAR(halfway.y, 0, 1e-4);
    auto* wood = static_cast<StdMat2*>(crate->GetMtl());
    EXPECT_EQ(MSTR(static_cast<BitmapTex*>(wood->GetSubTexmap(1))->GetMapName()), u"C:\\maps\\planks.png");
    EXPECT_EQ(static_cast<TriObject*>(crate->GetObjectRef())->GetMesh().getNumFaces(), 12);
    EXPECT_EQ(scene.find_node(u"Lamp01")->GetObjectRef()->SuperClassID(), LIGHT_CLASS_ID);
    EXPECT_EQ(scene.find_node(u"Rope01")->GetObjectRef()->SuperClassID(), SHAPE_CLASS_ID);
    EXPECT_EQ(scene.find_node(u"Marker01")->GetObjectRef()->SuperClassID(), HELPER_CLASS_ID);
}

}  // namespace
