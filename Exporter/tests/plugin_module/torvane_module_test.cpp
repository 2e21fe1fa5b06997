// The built module as the host loads it: its entry points, its exporter made through its descriptor, a scene
// written through it, and its dialogs from its own templates. Nothing of Torvane is linked in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <memory>
#include <string>

#include "host/plugin_manager.h"
#include "host/scene.h"
#include "host/scene_export.h"
#include "host/testing/reset.h"
#include "host/tri_object.h"
#include "../support/test_material_attrib.h"
#include "uvk_reader.h"
#include "win32/modules.h"
#include "win32/testing/dialogs.h"
#include "win32/testing/files.h"
#include "win32/testing/message_box.h"

namespace {

namespace dialogs = win32stub::testing;

// The same class ID the descriptor reports. create finds the exporter by this ID under the
// scene-export super class.
constexpr Class_ID kExporterClassId{0x28706cd4, 0x0bff3c2f};

class TorvaneModule : public ::testing::Test {
protected:
    // Host and dialog state are cleared first. Writing a placeholder creates the cfg folder on the
    // temporary drive before the plug-in configuration directory points at it, and only then is
    // the module loaded.
    void SetUp() override {
        hoststub::testing::reset_host();
        dialogs::reset_dialogs();
        drive_.write("cfg/placeholder", "");
        hoststub::set_dir(APP_PLUGCFG_DIR, u"U:\\cfg");
        module = &plugins.load(KX_TORVANE_MODULE);
    }
    void TearDown() override {
        plugins.unload_all();
        hoststub::testing::reset_host();
        dialogs::reset_dialogs();
        win32stub::testing::take_message_boxes();
        // The loaded module leaves LC_NUMERIC set, as the locale test shows, so it is put back to
        // "C" for whatever runs next.
        std::setlocale(LC_NUMERIC, "C");
    }

    // An exporter as the host makes one for its Export command.
    std::unique_ptr<SceneExport> makeExporter() const {
        // The caller owns the result.
        return std::unique_ptr<SceneExport>(static_cast<SceneExport*>(plugins.create(SCENE_EXPORT_CLASS_ID,
                                                                                     kExporterClassId)));
    }

    // A painted triangle, its material converted through a material attribute of this test.
    void paintedTriangle() {
        hoststub::Scene& scene = hoststub::scene();
        Mtl* paint = scene.create_material(u"Paint");
        // The attribute is attached with an empty list.
        attachMaterialAttrib(paint, {});
        Mesh mesh;
        mesh.setNumVerts(3);
        mesh.verts = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
        mesh.setNumFaces(1);
        mesh.faces[0].setVerts(0, 1, 2);
        // Smoothing group 1 puts the single face in a smoothing group.
        mesh.faces[0].setSmGroup(1);
        INode* node = scene.create_node(u"Panel");
        node->SetObjectRef(scene.own(std::make_unique<TriObject>(mesh)));
        node->SetMtl(paint);
    }

    win32stub::testing::TempDrive drive_{'U'};
    hoststub::PluginManager plugins;
    const hoststub::PluginModule* module = nullptr;
};

TEST_F(TorvaneModule, OffersTheExporterThroughItsEntryPoints) {
    EXPECT_EQ(module->description, u"kxModel export");
    EXPECT_EQ(module->version, 0x69784200u);
    ASSERT_EQ(module->classes.size(), 2u);
    ClassDesc* desc = module->classes[0];
    EXPECT_EQ(desc->ClassID(), kExporterClassId);
    EXPECT_EQ(desc->SuperClassID(), SCENE_EXPORT_CLASS_ID);
    EXPECT_EQ(MSTR(desc->ClassName()), u"KXModelExporter");
    EXPECT_EQ(desc->HInstance(), module->instance);

    // Through the Win32 loader as well: two classes, and null past them.
    const std::u16string drivePath = u"C:" + std::filesystem::path(KX_TORVANE_MODULE).u16string();
    HMODULE loaded = LoadLibraryW(drivePath.c_str());
    ASSERT_NE(loaded, nullptr);
    auto count = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(loaded, "LibNumberClasses")));
    auto classDesc = reinterpret_cast<ClassDesc* (*)(int)>(reinterpret_cast<void*>(GetProcAddress(loaded, "LibClassDesc")));
    ASSERT_TRUE(count && classDesc);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(classDesc(0), desc);
    EXPECT_EQ(classDesc(1), module->classes[1]);
    // Indices past the count and negative indices both give null.
    for (int i : {2, -1})
        EXPECT_EQ(classDesc(i), nullptr) << i;
    FreeLibrary(loaded);
}

TEST_F(TorvaneModule, ReadsAndWritesNumbersWithADot) {
    // Loading the module in SetUp is enough to leave this numeric locale in place.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "en_US.UTF-8");
}

TEST_F(TorvaneModule, ExportsASceneThroughTheHostsExporter) {
    paintedTriangle();
    std::unique_ptr<SceneExport> exporter = makeExporter();
    ASSERT_NE(exporter, nullptr);
    EXPECT_EQ(MSTR(exporter->Ext(0)), u"uvk");
    ASSERT_EQ(exporter->DoExport(u"U:\\Panel.uvk", nullptr, GetCOREInterface()), 1);
    // The exporter wrote to U:, and the test reads the same file through the temporary drive's
    // POSIX path.
    const uvk_test::File file = uvk_test::readFile(uvk_test::loadBytes(drive_.posix("Panel.uvk")));
    const uvk_test::Group* render = file.group("RENDER_NODES");
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->nodes.size(), 1u);
    EXPECT_EQ(file.root.materials.size(), 1u);
    // A clean export opens no dialog at all.
    EXPECT_THAT(dialogs::dialog_runs(), ::testing::IsEmpty());
}

TEST_F(TorvaneModule, ItsDialogsComeFromItsOwnTemplates) {
    std::unique_ptr<SceneExport> exporter = makeExporter();
    exporter->ShowAbout(GetCOREInterface()->GetMAXHWnd());
    paintedTriangle();
    // The folder does not exist, so the write fails, yet DoExport still returns 1 and reports the
    // failure in the errors dialog.
    ASSERT_EQ(exporter->DoExport(u"U:\\missing\\Panel.uvk", nullptr, GetCOREInterface()), 1);

    const std::vector<dialogs::DialogRun> runs = dialogs::dialog_runs();
    // Two runs: the about box first, then the errors dialog from the failed write.
    ASSERT_EQ(runs.size(), 2u);
    auto textOf = [](const dialogs::DialogRun& run, int id) {
        const auto found = std::find_if(run.controls.begin(), run.controls.end(),
                                        [id](const dialogs::ControlState& c) { return c.id == id; });
        return found == run.controls.end() ? std::u16string(u"(none)") : found->text;
    };
    EXPECT_EQ(textOf(runs[0], 1061), u"Torvane version 0.0.1");
    EXPECT_EQ(runs[1].dialog.title, u"Errors");
    const std::u16string report = textOf(runs[1], 1049);
    // The entry is followed by a tab and the source position, so only the start is compared.
    EXPECT_TRUE(report.starts_with(u"Error: Can't write to file U:\\missing\\Panel.uvk.\tFile: "))
        << std::string(report.begin(), report.end());
}

}  // namespace
