// The utility panel's two buttons over the scene's materials.
#include <gtest/gtest.h>

#include "host/std_mat.h"
#include "host/testing/panels.h"
#include "material_attrib_ops.h"
#include "pellmark_fixture.h"
#include "pellmark_utility.h"
#include "resource_ids.h"
#include "win32/testing/dialogs.h"

using win32stub::testing::DialogEvent;

namespace {

// The scene's list holds "Plain" and "Multi"; "Multi" holds "A", an empty slot, "B" and the Multi/Sub-Object
// "Inner", which holds "Deep". Sub-materials are not in the scene's list, as in a host scene. The utility's panel
// is open.
class UtilityButtons : public PellmarkTest {
protected:
    void SetUp() override {
        PellmarkTest::SetUp();
        useLibrary();
        auto scene = std::make_unique<hoststub::Scene>();
        plain = scene->create_material(u"Plain");
        // A Multi/Sub-Object; its sub-materials are set by slot below and are owned by the scene
        // without being in its list.
        multi = scene->create_material(u"Multi", MULTI_CLASS_ID);
        a = sub(*scene, u"A", STANDARD_MTL_CLASS_ID);
        b = sub(*scene, u"B", STANDARD_MTL_CLASS_ID);
        inner = sub(*scene, u"Inner", MULTI_CLASS_ID);
        deep = sub(*scene, u"Deep", STANDARD_MTL_CLASS_ID);
        multi->SetSubMtl(0, a);
        // Slot 1 stays empty, so the walk over sub-materials must pass over a null slot.
        multi->SetSubMtl(2, b);
        multi->SetSubMtl(3, inner);
        inner->SetSubMtl(0, deep);
        hoststub::set_scene(std::move(scene));
        // The utility is made through its class descriptor and its panel opened, so each test can
        // click at once.
        utility = static_cast<UtilityObj*>(getPellmarkClassDesc()->Create());
        utility->BeginEditParams(GetCOREInterface(), &iu);
    }
    void TearDown() override {
        // The panel is closed before the base teardown resets the host.
        utility->EndEditParams(GetCOREInterface(), &iu);
        PellmarkTest::TearDown();
    }
    void click(int button) {
        const auto pages = hoststub::testing::rollup_pages();
        // Exactly one page must be open for the click to go to it, and the click must give an
        // empty result.
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(win32stub::testing::play_dialog_events(pages[0].window, {DialogEvent::click(button)}),
                  std::vector<std::string>{});
    }
    void makeCool() { click(IDC_MAKE_COOL); }
    void noGood() { click(IDC_NO_GOOD); }
    static Mtl* sub(hoststub::Scene& scene, const MSTR& name, Class_ID cid) {
        Mtl* m = scene.own(hoststub::new_material(cid));
        m->SetName(name);
        return m;
    }
    // Which of Plain, Multi, A, B, Inner, Deep carry an attribute.
    std::vector<bool> carriers() const {
        std::vector<bool> out;
        for (Mtl* m : {plain, multi, a, b, inner, deep})
            out.push_back(hasMaterialAttrib(m));
        return out;
    }

    Mtl *plain, *multi, *a, *b, *inner, *deep;
    UtilityObj* utility = nullptr;
    IUtil iu;
};

TEST_F(UtilityButtons, MakeCoolOpensMultiMaterialsOneLevel) {
    EXPECT_EQ(multi->NumSubMtls(), 4);
    makeCool();
    // Plain, A, B and Inner get attributes; Multi itself does not, and Deep, two levels down, is
    // not reached.
    EXPECT_EQ(carriers(), (std::vector<bool>{true, false, true, true, true, false}));
    EXPECT_EQ(getMaterialAttrib(a)->desc.name, "default");
    EXPECT_EQ(getMaterialAttrib(inner)->desc.name, "default");
}

TEST_F(UtilityButtons, MakeCoolLeavesAnAttributeItFinds) {
    makeCool();
    MaterialAttrib* kept = getMaterialAttrib(b);
    // The found attribute is changed so that a second click which replaced or reset it would show.
    ASSERT_TRUE(setMaterialByName(kept, "building"));
    kept->desc.setUserUniforms("u=1;");
    makeCool();
    // The second click keeps the same object, with its name and user uniforms, and adds no second
    // attribute.
    EXPECT_EQ(getMaterialAttrib(b), kept);
    EXPECT_EQ(kept->desc.name, "building");
    EXPECT_EQ(kept->desc.userUniforms, "u=1;");
    EXPECT_EQ(b->GetCustAttribContainer()->GetNumCustAttribs(), 1);
}

TEST_F(UtilityButtons, NoGoodLeavesWhatWasPutOnAMultiMaterialItself) {
    makeCool();
    getOrCreateMaterialAttrib(multi);  // as a script may
    getOrCreateMaterialAttrib(deep);
    b->GetCustAttribContainer()->AppendCustAttrib(new MaterialAttrib);  // a second one goes as well
    noGood();
    // Plain, A, B (both of its attributes) and Inner are cleared over the same reach as Make Cool;
    // Multi and Deep, beyond it, keep theirs.
    EXPECT_EQ(carriers(), (std::vector<bool>{false, true, false, false, false, true}));
}

TEST_F(UtilityButtons, WithoutALibraryMakeCoolAddsEmptyDescriptions) {
    std::remove(config.posix("cfg/materials.lua").c_str());
    makeCool();
    EXPECT_EQ(carriers(), (std::vector<bool>{true, false, true, true, true, false}));
    // Attributes are still added, each with the empty description, and the failed load shows one
    // message box.
    EXPECT_EQ(getMaterialAttrib(plain)->desc.name, "");
    EXPECT_EQ(boxes().size(), 1u);
}

}  // namespace

TEST_F(UtilityButtons, ThePanelIsOnePageWhileTheUtilityIsOpen) {
    auto pages = hoststub::testing::rollup_pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].title, u"Pellmark");
    EXPECT_EQ(pages[0].category, ROLLUP_CAT_STANDARD);
    // The page holds two controls, the Make Cool and No Good buttons, in that order.
    const auto run = win32stub::testing::snapshot_dialog(pages[0].window);
    ASSERT_TRUE(run);
    ASSERT_EQ(run->controls.size(), 2u);
    EXPECT_EQ(run->controls[0].text, u"Make Cool");
    EXPECT_TRUE(run->controls[0].enabled);
    EXPECT_EQ(run->controls[1].text, u"No Good");

    // Opening again replaces the page rather than adding a second one.
    utility->BeginEditParams(GetCOREInterface(), &iu);
    ASSERT_EQ(hoststub::testing::rollup_pages().size(), 1u);
    utility->EndEditParams(GetCOREInterface(), &iu);
    EXPECT_TRUE(hoststub::testing::rollup_pages().empty());
    // Reopened after closing, the panel's buttons work again.
    utility->BeginEditParams(GetCOREInterface(), &iu);
    makeCool();
    EXPECT_TRUE(hasMaterialAttrib(plain));
}
