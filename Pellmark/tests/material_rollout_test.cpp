// The material attribute's rollout in the material editor, played as a user works it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "host/custom_controls.h"
#include "host/rollup.h"
#include "host/std_mat.h"
#include "host/testing/custom_controls.h"
#include "host/testing/panels.h"
#include "host/texmap.h"
#include "material_attrib_ops.h"
#include "pellmark_fixture.h"
#include "resource_ids.h"
#include "win32/testing/dialog_picture.h"
#include "win32/message_box.h"
#include "win32/testing/dialogs.h"

namespace {

using win32stub::testing::ControlState;
using win32stub::testing::DialogEvent;

// Tests for the material attribute's rollout, which show it through CreateParamDlg, drive its
// controls with recorded dialog events and then check both the attribute's description and a
// snapshot of the controls. The Rollout fixture builds a host scene, loads kLibrary as the
// material library and gives "Crate" an attribute, so every test starts from the same description.
// Each test opens the rollout with open() before it plays events, because the page handle comes
// from the host's rollup list. ReloadDialog pushes the stored description back into the controls,
// which lets the tests check how values map to rows.
const char* const kLibrary = R"(
materials = {
  default = {
    shader_name = "standard",
    uniforms = { gloss = 0.5 },
    textures = {
      diffuse = { tex = "Diffuse Color", channel = 0, uniforms = { scale = 2 } },
      bump = { tex = "Bump", channel = 0 },
    },
    misc = { opacity = "alpha_test" },
  },
  building = {
    shader_name = "building",
    uniforms = { rough = 1 },
    misc = { opacity = "blend", depthBias = 1, shadowCaster = 0 },
  },
  glass = { misc = { opacity = "sum_blend" } },
}
)";

const std::u16string unusedHeading = u"\r\n\r\n=========== UNUSED UNIFORMS ===========\r\n";

// "Crate" (in the scene's list, with a bitmap in its "Diffuse Color" slot) carries an attribute set to "default"
// with the user uniforms "u=1;"; "Other" is a second scene material.
class Rollout : public PellmarkTest {
protected:
    void SetUp() override {
        PellmarkTest::SetUp();
        useLibrary(kLibrary);
        // The scene holds the materials and owns the bitmap, and after set_scene the host holds
        // the scene, so only the raw pointers are kept.
        auto scene = std::make_unique<hoststub::Scene>();
        crate = scene->create_material(u"Crate", Class_ID(0x4d54, 0));
        crate->AddSubTexmapSlot(u"Diffuse Color", scene->own(std::make_unique<BitmapTex>()));
        other = scene->create_material(u"Other");
        hoststub::set_scene(std::move(scene));
        attrib = getOrCreateMaterialAttrib(crate);
        attrib->desc.setUserUniforms("u=1;");
    }

    // Shows the rollout as the material editor does and returns its page.
    HWND open() {
        // dlg is replaced on each call; opening again replaces the earlier page rather than adding
        // a second one (see the end of OpensShowingTheDescription), so back() is the page just
        // shown.
        dlg = attrib->CreateParamDlg(GetCOREInterface()->GetMAXHWnd(), &params);
        EXPECT_EQ(dlg->ClassID(), Class_ID(0x1C277801, 0x507F7191));
        const auto pages = hoststub::testing::rollup_pages();
        return pages.empty() ? nullptr : pages.back().window;
    }
    void play(HWND page, const std::vector<DialogEvent>& events) {
        // An empty list of messages means every event found its control and was delivered.
        EXPECT_EQ(win32stub::testing::play_dialog_events(page, events), std::vector<std::string>{});
    }
    // An id the snapshot lacks reads back as a default ControlState through operator[], and a
    // failed snapshot gives an empty map.
    static std::map<int, ControlState> controls(HWND page) {
        std::map<int, ControlState> out;
        if (const auto run = win32stub::testing::snapshot_dialog(page))
            for (const ControlState& c : run->controls)
                out[c.id] = c;
        return out;
    }
    // Row index in the library list, which follows load order rather than the order in kLibrary;
    // gives -1 when the name is absent.
    static int rowOf(const std::string& library) {
        const auto& list = getMaterialsList();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].name == library)
                return int(i);
        return -1;
    }

    // Passed both to CreateParamDlg and to DeleteRollupPage, so the tests close pages through the
    // same object the rollout was opened with.
    IMtlParams params;
    ParamDlg* dlg = nullptr;
    Mtl* crate = nullptr;
    Mtl* other = nullptr;
    MaterialAttrib* attrib = nullptr;
};

TEST_F(Rollout, OpensShowingTheDescription) {
    attrib->desc.setDecal(4);
    attrib->desc.setDepthBias(1);
    attrib->desc.setOnlyShadowCaster(true);
    const HWND page = open();
    ASSERT_TRUE(page);
    const auto pages = hoststub::testing::rollup_pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].title, u"Material Attributes");
    EXPECT_EQ(pages[0].category, ROLLUP_CAT_STANDARD);
    EXPECT_TRUE(pages[0].materialEditor);

    auto c = controls(page);
    std::vector<std::u16string> names;
    // The combo box lists the library materials in list order, converted to wide strings.
    for (const MaterialDesc& desc : getMaterialsList())
        names.push_back(utf8_to_wide(desc.name.c_str()));
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(c[IDC_MATERIAL].items, names);
    EXPECT_EQ(c[IDC_MATERIAL].selection, rowOf("default"));
    EXPECT_EQ(c[IDC_DEFAULT_UNIFORMS].text, u"gloss=0.5;\r\n");
    EXPECT_EQ(c[IDC_USER_UNIFORMS].text, u"u=1;");
    EXPECT_EQ(c[IDC_OPACITY].items, (std::vector<std::u16string>{u"None", u"Blend", u"Alpha test", u"Sum. blending",
                                                                  u"Z written blending", u"Shadowed blend"}));
    // Row 2 is "Alpha test", which matches the library's opacity = "alpha_test" for "default".
    EXPECT_EQ(c[IDC_OPACITY].selection, 2);
    EXPECT_EQ(c[IDC_DECAL].items.size(), 9u);
    EXPECT_EQ(c[IDC_DECAL].items.front(), u"0 (no decal)");
    EXPECT_EQ(c[IDC_DECAL].items.back(), u"8 (draw last)");
    EXPECT_EQ(c[IDC_DECAL].selection, 4);
    EXPECT_EQ(c[IDC_Z_BIAS].check, UINT(BST_CHECKED));
    EXPECT_EQ(c[IDC_SHADOW_CASTER].check, UINT(BST_CHECKED));
    EXPECT_EQ(c[IDC_SHADOW_CASTER_ONLY].check, UINT(BST_CHECKED));

    // Showing it again replaces the page.
    open();
    EXPECT_EQ(hoststub::testing::rollup_pages().size(), 1u);
}

TEST_F(Rollout, StretchableControlsFitThePageWidth) {
    // Template widths in pixels (two per dialog unit) and the widths on a page twice the design width.
    const std::map<int, std::pair<int, int>> widths = {
        {IDC_MATERIAL_GROUP, {468, 936}}, {IDC_MATERIAL, {382, 725}},       {IDC_DEFAULT_UNIFORMS, {450, 900}},
        {IDC_USER_UNIFORMS, {450, 900}},  {IDC_SHOW_TEXTURE_UNIFORMS, {440, 880}}, {IDC_MISC_GROUP, {468, 936}},
        {IDC_SET_TO_MATERIALS, {468, 936}}, {IDC_MATERIAL_LABEL, {60, 60}},   {IDC_OPACITY, {146, 146}},
    };
    // 432 gives the template widths, so it is the design width, and 864 is twice it. For example
    // IDC_MISC_GROUP stretches from 468 to 936 while the label and opacity box keep 60 and 146.
    for (int pageWidth : {864, 432}) {
        SCOPED_TRACE(pageWidth);
        hoststub::testing::set_rollup_width(pageWidth);
        auto c = controls(open());
        for (const auto& [id, width] : widths) {
            SCOPED_TRACE(id);
            const RECT& r = c[id].rect;
            EXPECT_EQ(r.right - r.left, pageWidth == 432 ? width.first : width.second);
        }
        // Corners and heights stay.
        EXPECT_EQ(c[IDC_MATERIAL].rect.left, 88);
        EXPECT_EQ(c[IDC_MATERIAL].rect.top, 28);
        EXPECT_EQ(c[IDC_MATERIAL].rect.bottom - c[IDC_MATERIAL].rect.top, 216);
    }
}

TEST_F(Rollout, OpacityRowsStoreModesAndModesShowRows) {
    const HWND page = open();
    const struct {
        int row;
        std::uint32_t mode;
        int shownRow;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 3, 3}, {5, 6, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        play(page, {DialogEvent::select(IDC_OPACITY, c.row)});
        EXPECT_EQ(attrib->desc.opacityMode, c.mode);
        dlg->ReloadDialog();
        EXPECT_EQ(controls(page)[IDC_OPACITY].selection, c.shownRow);
    }
    // A mode no row stores (a script may set one) leaves the row as it was.
    attrib->desc.setOpacityMode(4);
    dlg->ReloadDialog();
    EXPECT_EQ(controls(page)[IDC_OPACITY].selection, 5);
}

TEST_F(Rollout, EachControlStoresTheWholeRollout) {
    const HWND page = open();
    // Typed text is not stored until Enter or another store.
    play(page, {DialogEvent::text(IDC_USER_UNIFORMS, u"typed=1;")});
    EXPECT_EQ(attrib->desc.userUniforms, "u=1;");
    // Ticking one box stores every control, so the text typed above is stored at the same time.
    play(page, {DialogEvent::tick(IDC_Z_BIAS)});
    EXPECT_EQ(attrib->desc.depthBias, 1);
    EXPECT_EQ(attrib->desc.userUniforms, "typed=1;");

    play(page, {DialogEvent::tick(IDC_SHADOW_CASTER, false)});
    EXPECT_EQ(attrib->desc.shadowCaster, 0);
    play(page, {DialogEvent::tick(IDC_SHADOW_CASTER_ONLY)});
    EXPECT_EQ(attrib->desc.onlyShadowCaster, 1);
    play(page, {DialogEvent::select(IDC_DECAL, 8)});
    EXPECT_EQ(attrib->desc.decal, 8);
    // The Enter event stores the typed text, and the wide text is kept in the description as
    // UTF-8.
    play(page, {DialogEvent::text(IDC_USER_UNIFORMS, u"k=\u20ac;"), hoststub::testing::enter(IDC_USER_UNIFORMS)});
    EXPECT_EQ(attrib->desc.userUniforms, "k=\xe2\x82\xac;");
    // None of it changed the library material.
    EXPECT_EQ(attrib->desc.name, "default");
    // Opacity was never touched, so it keeps the library's alpha_test mode 2.
    EXPECT_EQ(attrib->desc.opacityMode, 2u);
}

TEST_F(Rollout, TypedTextWithoutEnterIsLostWhenThePageCloses) {
    HWND page = open();
    play(page, {DialogEvent::text(IDC_USER_UNIFORMS, u"typed=1;")});
    params.DeleteRollupPage(page);  // the material editor closes
    EXPECT_EQ(attrib->desc.userUniforms, "u=1;");
    // With the page gone this must not reach a destroyed window.
    dlg->ReloadDialog();  // reaches no page
    page = open();
    EXPECT_EQ(controls(page)[IDC_USER_UNIFORMS].text, u"u=1;");

    removeMaterialAttrib(crate);  // deletes the attribute and with it the rollout
    EXPECT_TRUE(hoststub::testing::rollup_pages().empty());
    EXPECT_FALSE(IsWindow(page));
}

TEST_F(Rollout, AStoreKeepsALongTextThatAScriptSet) {
    // 5000 characters, so a store must read the whole edit text and not a short fixed buffer.
    const std::string longText(5000, 'x');
    attrib->desc.setUserUniforms(longText.c_str());
    const HWND page = open();
    play(page, {DialogEvent::tick(IDC_Z_BIAS)});
    EXPECT_EQ(attrib->desc.userUniforms, longText);
}

TEST_F(Rollout, ChoosingAnotherMaterialReplacesTheDescription) {
    const HWND page = open();
    // Picking the row already shown leaves the description, and the user uniforms with it,
    // unchanged.
    play(page, {DialogEvent::select(IDC_MATERIAL, rowOf("default"))});  // the same: nothing
    EXPECT_EQ(attrib->desc.userUniforms, "u=1;");

    // A new choice loads the whole library entry, so the user uniforms are cleared and the misc
    // values come from "building": blend is row 1, depthBias 1 ticks Z bias and shadowCaster 0
    // unticks it.
    play(page, {DialogEvent::select(IDC_MATERIAL, rowOf("building"))});
    EXPECT_EQ(attrib->desc.name, "building");
    EXPECT_EQ(attrib->desc.shaderName, "building");
    EXPECT_EQ(attrib->desc.userUniforms, "");
    auto c = controls(page);
    EXPECT_EQ(c[IDC_MATERIAL].selection, rowOf("building"));
    EXPECT_EQ(c[IDC_DEFAULT_UNIFORMS].text, u"rough=1;\r\n");
    EXPECT_EQ(c[IDC_USER_UNIFORMS].text, u"");
    EXPECT_EQ(c[IDC_OPACITY].selection, 1);
    EXPECT_EQ(c[IDC_Z_BIAS].check, UINT(BST_CHECKED));
    EXPECT_EQ(c[IDC_SHADOW_CASTER].check, UINT(BST_UNCHECKED));
}

TEST_F(Rollout, WithoutALibraryNothingIsStored) {
    useLibrary("materials = {}");
    // Clearing the cached list makes the next use read the empty library.
    clearMaterialsList();
    const HWND page = open();
    EXPECT_TRUE(controls(page)[IDC_MATERIAL].items.empty());
    // With no library material to base a description on, neither event changes anything.
    play(page, {DialogEvent::tick(IDC_Z_BIAS), DialogEvent::select(IDC_DECAL, 3)});
    EXPECT_EQ(attrib->desc.depthBias, 0);
    EXPECT_EQ(attrib->desc.decal, 0);
}

TEST_F(Rollout, SetThisToMaterialsCopiesToThePickedOnes) {
    const HWND page = open();
    attrib->desc.setDecal(6);
    MaterialAttrib* othersOwn = getOrCreateMaterialAttrib(other);
    ASSERT_TRUE(setMaterialByName(othersOwn, "glass"));

    // The queued pick answers the track view dialog that the button opens; nullopt acts as a
    // cancel and leaves "Other" as "glass".
    hoststub::testing::queue_track_view_picks(std::nullopt);  // cancelled
    play(page, {DialogEvent::click(IDC_SET_TO_MATERIALS)});
    EXPECT_EQ(othersOwn->desc.name, "glass");

    hoststub::testing::queue_track_view_picks(std::vector<ReferenceTarget*>{other, crate});
    play(page, {DialogEvent::click(IDC_SET_TO_MATERIALS)});
    // The existing attribute on "Other" is reused and overwritten with Crate's description,
    // including the decal set after opening and both library textures.
    EXPECT_EQ(getMaterialAttrib(other), othersOwn);
    EXPECT_EQ(othersOwn->desc.name, "default");
    EXPECT_EQ(othersOwn->desc.userUniforms, "u=1;");
    EXPECT_EQ(othersOwn->desc.decal, 6);
    EXPECT_EQ(othersOwn->desc.textures.size(), 2u);
    EXPECT_EQ(getMaterialAttrib(crate), attrib);
    // Crate is in the pick list too, but it keeps its own single attribute and gets no second one.
    EXPECT_EQ(crate->GetCustAttribContainer()->GetNumCustAttribs(), 1);
}

TEST_F(Rollout, ShowTextureUniformsReportsWhatTheMapsServe) {
    const HWND page = open();
    play(page, {DialogEvent::click(IDC_SHOW_TEXTURE_UNIFORMS)});
    // boxes() reports only the boxes shown since its previous call, so each check sees just the
    // latest one.
    auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, u"Texture uniforms");
    EXPECT_EQ(shown[0].type, UINT(MB_ICONINFORMATION));
    // "diffuse" is listed with its scale uniform. "bump", whose "Bump" slot Crate does not have,
    // comes after the unused heading with no uniforms.
    EXPECT_EQ(shown[0].text, u"------ uniforms of 'diffuse' ------\r\nscale=2;\r\n" + unusedHeading +
                                 u"\r\n------ uniforms of 'bump' ------\r\n");

    // An attribute whose material is not among the scene's materials.
    Mtl* loose = hoststub::scene().own(hoststub::new_material(STANDARD_MTL_CLASS_ID));
    MaterialAttrib* looseAttrib = getOrCreateMaterialAttrib(loose);
    // The rollout can be built for it, but the button finds no scene material behind it and
    // reports an error.
    looseAttrib->CreateParamDlg(GetCOREInterface()->GetMAXHWnd(), &params);
    play(hoststub::testing::rollup_pages().back().window, {DialogEvent::click(IDC_SHOW_TEXTURE_UNIFORMS)});
    shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, u"Error!");
    EXPECT_EQ(shown[0].text, u"Invalid rollaut. Reassign material to geometry!");
    EXPECT_EQ(shown[0].type, UINT(MB_ICONERROR));
}

// A picture of the rollout after a user's changes, to look at the layout by eye.
TEST_F(Rollout, IsDrawnToAPicture) {
    const HWND page = open();
    play(page, {DialogEvent::select(IDC_MATERIAL, rowOf("building")), DialogEvent::select(IDC_OPACITY, 5),
                DialogEvent::tick(IDC_SHADOW_CASTER_ONLY), DialogEvent::select(IDC_DECAL, 1),
                DialogEvent::text(IDC_USER_UNIFORMS, u"tint={1,0.5,0.25,1};"),
                hoststub::testing::enter(IDC_USER_UNIFORMS)});
    auto run = win32stub::testing::snapshot_dialog(page);
    ASSERT_TRUE(run);
    // The stand-in's dialog units are wider than the host's, so the stretched controls reach past the page's
    // right edge: the picture takes them in whole.
    for (const ControlState& c : run->controls)
        run->rect.right = std::max(run->rect.right, run->rect.left + c.rect.right + 6);
    const std::string path = KX_TEST_OUTPUT_DIR "/material_rollout.png";
    ASSERT_TRUE(win32stub::testing::save_dialog_picture(*run, path));
    EXPECT_EQ(readFile(path).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

}  // namespace
