/*
 * Drives the exporter's dialogs through a Win32 stub that records every modal run. Scripted events
 * (inspect, click, escape, close) are queued before a dialog opens and replayed against it.
 * dialog_runs then gives each run's result, template, final rectangle and control texts. The tests
 * cover the errors report, which empties exportErrorList, the statistics text and its dialog after
 * an export, the about box, and the report template's layout.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "dialogs/about_dlg.h"
#include "dialogs/errors_dlg.h"
#include "dialogs/stat_dlg.h"
#include "support/plugin_export_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using win32stub::testing::DialogEvent;
namespace dialogs = win32stub::testing;

class PluginDialogsTest : public PluginExportTest {
protected:
    // The buffer holds 63 characters plus the terminator, and a longer title is cut there.
    static std::u16string windowText(HWND hwnd) {
        char16_t buffer[64] = {};
        GetWindowTextW(hwnd, buffer, 64);
        return buffer;
    }
};

TEST_F(PluginDialogsTest, TheErrorsDialogShowsEveryEntryOnceAndEmptiesTheList) {
    ErrorsDlg errors;
    errors.bind(GetCOREInterface(), hInstance);
    // With an empty list, show returns false and opens nothing.
    EXPECT_FALSE(errors.show()) << "nothing to show";
    EXPECT_THAT(dialogs::dialog_runs(), IsEmpty());

    exportErrorList() = {"A", "B 100%"};
    HWND open = nullptr;
    std::u16string title;
    // The inspect event runs while the dialog is still open, so window() is read while it is live.
    dialogs::queue_dialog_script({DialogEvent::inspect([&](HWND hwnd) {
                                      open = errors.window();
                                      title = windowText(hwnd);
                                  }),
                                  DialogEvent::click(IDOK)});
    EXPECT_TRUE(errors.show());
    EXPECT_THAT(exportErrorList(), IsEmpty());
    // Every entry gets the "Error: " prefix and a trailing blank line, in list order. The percent
    // sign passes through as plain text.
    EXPECT_THAT(reportTexts(), ElementsAre("Error: A\r\n\r\nError: B 100%\r\n\r\n"));
    EXPECT_NE(open, nullptr);
    EXPECT_EQ(errors.window(), nullptr) << "forgotten once the dialog is gone";
    EXPECT_EQ(title, u"Errors");
    const auto runs = dialogs::dialog_runs();
    // The run ended with 1 through the scripted OK click.
    EXPECT_EQ(runs[0].result, 1);
    EXPECT_FALSE(runs[0].forced_end);
}

TEST_F(PluginDialogsTest, ReportDialogsEndWithOneOnOkOrCloseOnly) {
    exportErrorList() = {"A"};
    ErrorsDlg errors;
    errors.bind(GetCOREInterface(), hInstance);
    // Escape alone leaves the dialog open, and the close command then ends it, so there is a
    // single run.
    dialogs::queue_dialog_script({DialogEvent::escape(), DialogEvent::close()});
    EXPECT_TRUE(errors.show());
    const auto runs = dialogs::dialog_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].result, 1) << "Escape is ignored, the close command ends it";
    EXPECT_FALSE(runs[0].forced_end);
}

TEST_F(PluginDialogsTest, WithoutAModuleNothingIsShownButTheListIsStillEmptied) {
    exportErrorList() = {"A"};
    ErrorsDlg errors;
    // Without a module there is no template, so ready() is false. show still returns true and
    // empties the list, so the errors do not carry over into the next export.
    errors.bind(GetCOREInterface(), nullptr);
    EXPECT_FALSE(errors.ready());
    EXPECT_TRUE(errors.show());
    EXPECT_THAT(exportErrorList(), IsEmpty());

    // The statistics dialog also shows nothing without a module.
    StatDlg statistics(nullptr);
    statistics.bind(GetCOREInterface(), nullptr);
    statistics.show();
    EXPECT_THAT(dialogs::dialog_runs(), IsEmpty());
}

TEST(StatisticsText, IndentsFourBlanksALevelDepthFirst) {
    model::StatisticsEntry top;
    top.name = "Model";
    top.value = "ship";
    model::StatisticsEntry* nodes = top.addChild("Nodes", "3");
    nodes->addChild("Render", "2");
    nodes->addChild("Shell", "1");
    top.addChild("Materials", "1");
    // Each depth level adds four blanks. Children come right after their parent and before the
    // parent's next sibling, and every line ends in CRLF.
    EXPECT_EQ(statisticsText(top),
              "Model = ship\r\n    Nodes = 3\r\n        Render = 2\r\n        Shell = 1\r\n    Materials = 1\r\n");
}

TEST_F(PluginDialogsTest, TheStatisticsDialogFollowsAnExportWhenAskedFor) {
    meshNode(u"hull", 3);
    ASSERT_EQ(exportTo(u"U:\\stat.uvk"), 1);
    // The statistics dialog appears only once ShowExportStat is set.
    EXPECT_THAT(dialogs::dialog_runs(), IsEmpty()) << "off by default";

    UserSettings::instance().setShowExportStat(true);
    std::u16string title;
    dialogs::queue_dialog_script({DialogEvent::inspect([&](HWND hwnd) { title = windowText(hwnd); })});
    ASSERT_EQ(exportTo(u"U:\\stat.uvk"), 1);
    EXPECT_EQ(title, u"Model Info");
    const std::vector<std::string> reports = reportTexts();
    ASSERT_EQ(reports.size(), 1u);
    // The model as written: one render node of three faces, one material.
    EXPECT_THAT(reports[0], ::testing::HasSubstr("\r\n    nRenderNodes = 1\r\n"));
    EXPECT_THAT(reports[0], ::testing::HasSubstr("        nFaces = 3\r\n"));
    EXPECT_THAT(reports[0], ::testing::HasSubstr("\r\n    nMaterials = 1\r\n"));
    EXPECT_EQ(dialogs::dialog_runs()[0].result, 1);
}

TEST_F(PluginDialogsTest, AboutIsCentredOverItsParentAndEndsWithOk) {
    HWND main = GetCOREInterface()->GetMAXHWnd();
    exporter.ShowAbout(main);
    const auto runs = dialogs::dialog_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].result, 1);
    EXPECT_EQ(runs[0].dialog.title, u"Dialog");
    // 245 x 80 units are 490 x 160 pixels, centred over the 1920 x 1080 main window.
    EXPECT_EQ(runs[0].rect.left, 715);
    // Centring gives left (1920 - 490) / 2 = 715 and top (1080 - 160) / 2 = 460.
    EXPECT_EQ(runs[0].rect.top, 460);
    // The about box's control 1061 carries the version text.
    const auto version = std::find_if(runs[0].controls.begin(), runs[0].controls.end(),
                                      [](const dialogs::ControlState& c) { return c.id == 1061; });
    ASSERT_NE(version, runs[0].controls.end());
    EXPECT_EQ(version->text, u"Torvane version 0.0.1");
}

TEST_F(PluginDialogsTest, TheReportTemplateIsLaidOutAsTheUserKnowsIt) {
    exportErrorList() = {"A"};
    ErrorsDlg errors;
    errors.bind(GetCOREInterface(), hInstance);
    errors.show();
    const std::vector<dialogs::DialogRun> runs = dialogs::dialog_runs();
    ASSERT_EQ(runs.size(), 1u);
    const dialogs::DialogTemplate& layout = runs[0].dialog;
    // The report template in dialog units: a 441 x 310 dialog, the OK button (id 1) at 194, 289,
    // and a 427 x 276 read-only multiline edit (id 1049) that holds the report.
    EXPECT_EQ(layout.cx, 441);
    EXPECT_EQ(layout.cy, 310);
    EXPECT_EQ(layout.font, u"MS Shell Dlg");
    EXPECT_EQ(layout.point_size, 8);
    ASSERT_EQ(layout.items.size(), 2u);
    EXPECT_EQ(layout.items[0].id, 1u);
    EXPECT_EQ(layout.items[0].x, 194);
    EXPECT_EQ(layout.items[0].y, 289);
    EXPECT_EQ(layout.items[1].id, 1049u);
    EXPECT_EQ(layout.items[1].cx, 427);
    EXPECT_EQ(layout.items[1].cy, 276);
    EXPECT_TRUE(layout.items[1].style & ES_READONLY);
    EXPECT_TRUE(layout.items[1].style & ES_MULTILINE);
}

}  // namespace
