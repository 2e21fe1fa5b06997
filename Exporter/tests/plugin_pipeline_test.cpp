/*
 * Exports small host scenes through the fixture's exporter and checks what follows: the progress
 * calls in order, the written file read back, the errors report and message boxes, the viewer
 * launch, cancellation, nested exports, and origin and scale handling. The helpers count render
 * faces, cut a report down to its single entry, build a scene with an origin marker, and check the
 * single message box.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "host/testing/progress.h"
#include "plugin/output_path.h"
#include "plugin/viewer_start.h"
#include "settings/model_scale.h"
#include "support/export_messages.h"
#include "support/plugin_export_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class ExportPipelineTest : public PluginExportTest {
protected:
    // Faces of the file's render nodes.
    static std::size_t faceCount(const uvk_test::File& file) {
        std::size_t faces = 0;
        if (const uvk_test::Group* group = file.group("RENDER_NODES"))
            for (const uvk_test::AttachedNode& n : group->nodes)
                faces += n.indices ? n.indices->values.size() / 3 : 0;
        return faces;
    }

    // The one entry of an errors dialog's text ("Error: " entry "\r\n\r\n"), without its source position.
    static std::string onlyEntry(const std::string& report) {
        const std::string prefix = "Error: ", end = "\r\n\r\n";
        // Any other shape is returned tagged, so a failing comparison shows the whole report.
        if (!report.starts_with(prefix) || !report.ends_with(end))
            return "(not one entry) " + report;
        return withoutSourcePosition(report.substr(prefix.size(), report.size() - prefix.size() - end.size()));
    }

    // A strip under the origin marker at `origin`, exported and read back.
    uvk_test::File exportWithOrigin(const Point3& origin) {
        INode* marker = node(u"ORIGIN");
        marker->SetObjectRef(own(std::make_unique<DummyObject>()));
        // The dummy object makes the ORIGIN node a marker placed at `origin`, beside the default
        // mesh node.
        marker->SetNodeTM(0, TransMatrix(origin));
        meshNode(u"hull");
        EXPECT_EQ(exportTo(u"U:\\origin.uvk"), 1);
        return readBack("origin.uvk");
    }

    // The export showed exactly one box, captioned "Error".
    static void expectOneErrorBox(const std::u16string& text, UINT icon) {
        // Taking the boxes drains the stub's list, so a later check sees only new boxes.
        const auto boxes = win32stub::testing::take_message_boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, text);
        EXPECT_EQ(boxes[0].caption, u"Error");
        EXPECT_EQ(boxes[0].type, icon);
    }
};

// With smoothing on and off: the progress titles in their order, the walk's updates in between.
TEST_F(ExportPipelineTest, ProgressTitlesComeInTheirOrder) {
    struct Case {
        std::uint32_t smoothNormals;
        std::vector<std::string> optimisation;
    };
    // Under mode 2 a smoothing phase nests inside Optimizations, and under mode 0 there is none.
    // The rest of the sequence is the same in both cases.
    const Case cases[] = {
        {2, {"ProgressStart(Optimizations...,0)", "ProgressStart(Smoothing normals...,0)", "ProgressEnd",
             "ProgressEnd"}},
        {0, {"ProgressStart(Optimizations...,0)", "ProgressEnd"}},
    };
    meshNode(u"hull");
    for (const Case& c : cases) {
        UserSettings::instance().setSmoothNormals(c.smoothNormals);
        // The recorded calls are cleared, so each case compares only its own export.
        hoststub::testing::clear_calls();
        ASSERT_EQ(exportTo(u"U:\\ship.uvk"), 1);
        std::vector<std::string> expected{"ProgressStart(Exporting scene...,1)", "ProgressUpdate(50,1,)",
                                          "ProgressEnd", "ProgressStart(Some work...,1)", "ProgressEnd"};
        expected.insert(expected.end(), c.optimisation.begin(), c.optimisation.end());
        expected.insert(expected.end(), {"ProgressStart(Writing file...,0)", "ProgressUpdate(1,1,)", "ProgressEnd"});
        EXPECT_EQ(progressCalls(), expected) << "smoothing " << c.smoothNormals;
        EXPECT_THAT(reportTexts(), IsEmpty());
        const uvk_test::File file = readBack("ship.uvk");
        EXPECT_EQ(file.root.name, "Root");
        EXPECT_EQ(faceCount(file), 1u);
    }
    // The exporter's state is reset after every successful export.
    EXPECT_EQ(exporter.root.get(), nullptr) << "the exporter is reset after an export";
}

TEST_F(ExportPipelineTest, AnEmptySceneWritesAModelWithoutContent) {
    ASSERT_EQ(exportTo(u"U:\\empty.uvk"), 1);
    const uvk_test::File file = readBack("empty.uvk");
    EXPECT_EQ(faceCount(file), 0u);
    EXPECT_THAT(file.root.materials, IsEmpty());
}

TEST_F(ExportPipelineTest, CountsEveryHostNodeAndEveryVisit) {
    INode* a = meshNode(u"a");
    meshNode(u"b", 1, a);
    meshNode(u"c");
    // A direct countNodes call needs ip set, which exportTo would otherwise set.
    exporter.ip = GetCOREInterface();
    exporter.countNodes(hoststub::scene().root());
    // The total counts the root plus a, its child b, and c: 4.
    EXPECT_EQ(exporter.nodeTotal, 4) << "the scene root counts too";
    ASSERT_EQ(exportTo(u"U:\\count.uvk"), 1);
    EXPECT_EQ(exporter.nodeTotal, 4) << "counted afresh";
    // The index ends at 3 after the walk over the three mesh nodes.
    EXPECT_EQ(exporter.nodeIndex, 3);
}

TEST(ExportOutputPath, IsTheNameOrTheSceneFileLowerCased) {
    struct Case {
        const MCHAR* name;
        MSTR scene;
        std::string path;
    };
    // With no name, the scene path is lower-cased and its extension replaced by .uvk, and an empty
    // scene path gives just ".uvk". A dot in a folder name is not an extension, so "Work.v2\Tank"
    // gains ".uvk". A given name is kept exactly, even without an extension. Non-ASCII letters are
    // lower-cased too.
    const Case cases[] = {
        {nullptr, u"C:\\Work\\Ship.max", "c:\\work\\ship.uvk"},
        {u"D:\\Out\\Ship.UVK", u"C:\\Work\\Ship.max", "D:\\Out\\Ship.UVK"},
        {u"D:\\Out\\Ship", u"", "D:\\Out\\Ship"},
        {nullptr, u"", ".uvk"},
        {nullptr, u"C:\\Work.v2\\Tank", "c:\\work.v2\\tank.uvk"},
        {nullptr, u"C:/Модели/Танк.max", "c:/модели/танк.uvk"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exportOutputPath(c.name, c.scene), c.path) << c.path;
}

TEST_F(ExportPipelineTest, TheDerivedPathFindsTheSceneFolderWhateverItsCase) {
    // The folder exists as "Models" while the scene names it "MODELS". The derived lower-case path
    // must still land in that existing folder.
    drive_.write("Models/Keep", "");
    hoststub::scene().set_file_path(u"U:\\MODELS\\Ship.max");
    meshNode(u"hull");
    ASSERT_EQ(exportTo(nullptr), 1);
    EXPECT_TRUE(written("Models/ship.uvk"));
    EXPECT_EQ(faceCount(readBack("Models/ship.uvk")), 1u);

    // A given name keeps its case.
    ASSERT_EQ(exportTo(u"U:\\Models\\Boat.UVK"), 1);
    EXPECT_TRUE(written("Models/Boat.UVK"));
}

TEST_F(ExportPipelineTest, AnOutputThatCannotBeWrittenIsReportedAndNothingElseHappens) {
    UserSettings::instance().setRunViewerAfterExport(true);
    UserSettings::instance().setShowExportStat(true);
    meshNode(u"hull");
    // DoExport returns 1 even when the write fails. The errors and statistics dialogs both open,
    // no viewer starts, and no folder is created.
    ASSERT_EQ(exportTo(u"U:\\no such folder\\ship.uvk"), 1);
    const std::vector<std::string> reports = reportTexts();
    ASSERT_EQ(reports.size(), 2u) << "the errors, then the statistics";
    EXPECT_EQ(onlyEntry(reports[0]), "Can't write to file U:\\no such folder\\ship.uvk.");
    EXPECT_THAT(win32stub::testing::shell_execute_calls(), IsEmpty());
    EXPECT_THAT(exportErrorList(), IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(drive_.posix("no such folder")));
}

TEST_F(ExportPipelineTest, AnotherExportVersionIsOneErrorAndNoFile) {
    // Only version 11 is set, and it yields exactly one error and no file.
    UserSettings::instance().setExportVersion(11);
    meshNode(u"hull");
    ASSERT_EQ(exportTo(u"U:\\ship.uvk"), 1);
    const std::vector<std::string> reports = reportTexts();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(onlyEntry(reports[0]), "Unsupported version 11.");
    // The report carries the source position, naming the pipeline source file.
    EXPECT_THAT(reports[0], ::testing::HasSubstr("export_pipeline.cpp:"));
    EXPECT_FALSE(written("ship.uvk"));
}

TEST(ViewerArguments, OnlyTheFirstPlaceholderBecomesTheQuotedPath) {
    struct Case {
        std::u16string arguments;
        std::u16string expected;
    };
    // Only the first $FILE$ is replaced, by the quoted path. The placeholder is case-sensitive, so
    // "$file$" stays as it is.
    const Case cases[] = {
        {u"-open $FILE$ -fast", u"-open \"C:\\out\\Tank.uvk\" -fast"},
        {u"$FILE$ $FILE$", u"\"C:\\out\\Tank.uvk\" $FILE$"},
        {u"-plain", u"-plain"},
        {u"", u""},
        {u"$file$", u"$file$"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewerArguments(c.arguments, "C:\\out\\Tank.uvk"), c.expected);
}

TEST_F(ExportPipelineTest, TheViewerStartsOnAWrittenFileAndAFailedStartIsShown) {
    UserSettings& settings = UserSettings::instance();
    settings.setRunViewerAfterExport(true);
    settings.setViewerPath(u"C:\\viewer\\view.exe");
    settings.setViewerArgs(u"-model $FILE$");
    settings.setViewerWorkDir(u"C:\\viewer");
    meshNode(u"hull");
    ASSERT_EQ(exportTo(u"U:\\ship.uvk"), 1);
    const auto calls = win32stub::testing::shell_execute_calls();
    ASSERT_EQ(calls.size(), 1u);
    // An empty operation and SW_SHOWNORMAL are passed to ShellExecute.
    EXPECT_EQ(calls[0].operation, u"");
    EXPECT_EQ(calls[0].file, u"C:\\viewer\\view.exe");
    EXPECT_EQ(calls[0].parameters, u"-model \"U:\\ship.uvk\"");
    EXPECT_EQ(calls[0].directory, u"C:\\viewer");
    EXPECT_EQ(calls[0].show, SW_SHOWNORMAL);
    EXPECT_THAT(win32stub::testing::take_message_boxes(), IsEmpty());

    // ShellExecute returns a value above 32 on success, so 31 is a failed start.
    win32stub::testing::set_shell_execute_result(31);
    ASSERT_EQ(exportTo(u"U:\\ship.uvk"), 1);
    expectOneErrorBox(u"Can't execute viewer.", MB_ICONERROR);
    EXPECT_TRUE(written("ship.uvk")) << "the export still counts as done";
}

TEST_F(ExportPipelineTest, AModelWithBonesNeedsABoundingBoxHelper) {
    UserSettings::instance().setRunViewerAfterExport(true);
    // A skinned mesh without a bounding box helper is an error: no file is written, and the viewer
    // does not start despite the setting.
    skinnedNode(u"body", boneNode(u"spine"));
    ASSERT_EQ(exportTo(u"U:\\rig.uvk"), 1);
    ASSERT_EQ(reportTexts().size(), 1u);
    EXPECT_THAT(reportTexts()[0],
                StartsWith("Error: Model has bones so it must have manually set bounding box.\r\n\r\n"));
    EXPECT_FALSE(written("rig.uvk"));
    EXPECT_THAT(win32stub::testing::shell_execute_calls(), IsEmpty()) << "no viewer after errors";

    // Clearing the dialog runs means reportTexts below sees only the second export.
    win32stub::testing::reset_dialogs();
    boundingBoxHelper()->SetNodeTM(0, TransMatrix(Point3(0, 0, 0)));
    ASSERT_EQ(exportTo(u"U:\\rig.uvk"), 1);
    EXPECT_THAT(reportTexts(), IsEmpty());
    EXPECT_TRUE(written("rig.uvk"));
}

TEST_F(ExportPipelineTest, ASkinWhoseBoneIsNotExportedStopsTheExportWithAWarning) {
    INode* bone = boneNode(u"hidden bone");
    // A hidden bone is not exported, so the skin's bone cannot be found. This shows a warning box
    // instead of the errors dialog, drops the root, writes no file and still closes the progress.
    bone->Hide(TRUE);
    skinnedNode(u"body", bone);
    boundingBoxHelper();

    ASSERT_EQ(exportTo(u"U:\\skin.uvk"), 1);
    expectOneErrorBox(u"Can't find some bones!", MB_ICONWARNING);
    EXPECT_FALSE(written("skin.uvk"));
    EXPECT_THAT(reportTexts(), IsEmpty());
    EXPECT_EQ(exporter.root.get(), nullptr);
    EXPECT_EQ(progressCalls().back(), "ProgressEnd");
}

TEST_F(ExportPipelineTest, ACancelBeforeATopLevelNodeEndsTheExportAtOnce) {
    meshNode(u"a");
    meshNode(u"b");
    // The check before "a" passes, so does the walk's own check at "a"; the check before "b" sees the cancel.
    hoststub::testing::cancel_after(2);
    ASSERT_EQ(exportTo(u"U:\\cancel.uvk"), 1);
    EXPECT_FALSE(written("cancel.uvk"));
    EXPECT_THAT(win32stub::testing::dialog_runs(), IsEmpty());
    EXPECT_EQ(progressCalls().back(), "ProgressEnd");
    // The second export after clearing the cancel writes both strips, which shows the earlier
    // state did not block it.
    EXPECT_NE(exporter.root.get(), nullptr) << "a cancelled export keeps its state until the next one";

    GetCOREInterface()->SetCancel(FALSE);
    ASSERT_EQ(exportTo(u"U:\\cancel.uvk"), 1) << "the in-progress flag was cleared";
    EXPECT_EQ(faceCount(readBack("cancel.uvk")), 2u);
}

TEST_F(ExportPipelineTest, ACancelDuringTheLastTopLevelNodeWritesWhatWasBuilt) {
    INode* a = meshNode(u"a", 1);
    meshNode(u"b", 2, a);
    // Polls: before "a", at "a", before its child "b": the walk skips "b" and no later check sees the cancel.
    hoststub::testing::cancel_after(2);
    ASSERT_EQ(exportTo(u"U:\\part.uvk"), 1);
    EXPECT_EQ(faceCount(readBack("part.uvk")), 1u);
}

TEST_F(ExportPipelineTest, ANestedExportIsRefusedAndChangesNothing) {
    // An error, so the errors dialog opens inside the export.
    skinnedNode(u"body", boneNode(u"spine"));
    int nested = -1;
    std::size_t entriesSeen = 0;
    KXModelExporter other;
    win32stub::testing::queue_dialog_script({
        win32stub::testing::DialogEvent::inspect([&](HWND) {
            entriesSeen = exportErrorList().size();
            nested = other.DoExport(u"U:\\nested.uvk", nullptr, GetCOREInterface());
            // entriesSeen stays 1 only when the nested call left the error list's size unchanged,
            // and becomes 0 otherwise.
            entriesSeen = exportErrorList().size() == entriesSeen ? entriesSeen : 0;
        }),
        win32stub::testing::DialogEvent::click(IDOK),
    });
    ASSERT_EQ(exportTo(u"U:\\outer.uvk"), 1);
    // The refused call returns 0, builds no root, writes nothing and opens no second dialog.
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(entriesSeen, 1u);
    EXPECT_EQ(other.root.get(), nullptr);
    EXPECT_FALSE(written("nested.uvk"));
    EXPECT_EQ(win32stub::testing::dialog_runs().size(), 1u);
}

// A material attribute that cannot be read, as a broken plug-in would answer.
class UnreadableAttrib : public TestMaterialAttrib {
public:
    UnreadableAttrib() : TestMaterialAttrib({}) {}
    // Throwing a std::runtime_error here escapes the material conversion. The export turns it into
    // the single entry "Export failed: <message>."
    const IMaterialDesc* getDesc() const override { throw std::runtime_error("attribute unreadable"); }
};

TEST_F(ExportPipelineTest, AnEscapingFailureIsOneErrorAndTheExporterStartsOver) {
    Mtl* broken = hoststub::scene().create_material(u"Broken");
    broken->AllocCustAttribContainer();
    broken->GetCustAttribContainer()->AppendCustAttrib(new UnreadableAttrib);
    meshNode(u"hull")->SetMtl(broken);

    ASSERT_EQ(exportTo(u"U:\\broken.uvk"), 1);
    const std::vector<std::string> reports = reportTexts();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(onlyEntry(reports[0]), "Export failed: attribute unreadable.");
    EXPECT_THAT(exportErrorList(), IsEmpty());
    EXPECT_EQ(progressCalls().back(), "ProgressEnd");
    EXPECT_EQ(exporter.root.get(), nullptr);
    EXPECT_FALSE(written("broken.uvk"));

    hoststub::scene().find_node(u"hull")->SetMtl(paint());
    // Success after the failure shows the in-progress flag was cleared on the failing path too.
    ASSERT_EQ(exportTo(u"U:\\broken.uvk"), 1) << "the in-progress flag was cleared";
    EXPECT_TRUE(written("broken.uvk"));
}

TEST_F(ExportPipelineTest, AnEarlierExportsErrorsAndTimeScaleDoNotLeak) {
    // An error and a time scale are left over from an earlier export, and this export clears both.
    exportErrorList().push_back("left over");
    UserSettings::instance().setTimeScale(true, 2.0);
    meshNode(u"hull");
    ASSERT_EQ(exportTo(u"U:\\clean.uvk"), 1);
    EXPECT_THAT(reportTexts(), IsEmpty());
    EXPECT_TRUE(written("clean.uvk"));
    EXPECT_FALSE(UserSettings::instance().hasTimeScale());
    EXPECT_EQ(UserSettings::instance().getTimeScale(), 1.0);
}

TEST_F(ExportPipelineTest, TheOriginMarkerShiftsTheModel) {
    const uvk_test::File file = exportWithOrigin(Point3(5, 0, 0));
    // The strip spans x 0..1 in the host; shifted by -5 it spans -5..-4 (the base transform keeps x).
    EXPECT_FLOAT_EQ(file.root.boxes[0], -5.0f);
    EXPECT_FLOAT_EQ(file.root.boxes[3], -4.0f);
    EXPECT_EQ(exporter.origin, osg::Vec3d(0, 0, 0)) << "reset after the export";
}

TEST_F(ExportPipelineTest, TheOriginShiftComesBeforeTheBaseTransform) {
    UserSettings::instance().setModelScale(modelScaleIndex("1:10"));
    const uvk_test::File file = exportWithOrigin(Point3(3, 4, 5));
    // The strip spans x 0..1, y 0..1 at z 0; less the origin, (x, y, z) becomes (10 x, 10 z, -10 y). Scaling
    // first and shifting after would give x -3..7, y -4, z -15..-5.
    const double box[6] = {-30, -50, 30, -20, -50, 40};
    // The box is min x, y, z then max x, y, z. Traced: x 0..1 less 3 is -3..-2, times 10 gives
    // -30..-20. y 0..1 less 4 is -4..-3 and becomes z = -10 y, which is 30..40. z 0 less 5 is -5
    // and becomes y = 10 z, which is -50.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(file.root.boxes[i], box[i], 1e-4) << i;
}

}  // namespace
