/*
 * Checks the export toolbar inside a host main window: where it docks, the order, tooltips and
 * icons of its four buttons, and what clicking each one does. startHostUi builds the window first
 * and the toolbar second, and the toolbar ends up parented to that window. button finds a button
 * by its tooltip, and topLevel finds a visible top-level widget by its object name. Each test then
 * reads the records the host and shell code keep of pages opened, boxes shown, calls made and
 * files written, which UiTest empties again after every test.
 */
#include "ui/export_toolbar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <filesystem>
#include <memory>

#include "host/qt6/host_main_window.h"
#include "host/testing/calls.h"
#include "plugin/module_values.h"
#include "ui_fixture.h"
#include "win32/shell.h"

namespace {

// The host is given the icon folder as a Windows path on drive C:, while the icon test opens the
// same files through the plain build path, so both name one folder.
const std::u16string kIconsDir = u"C:" + utf8_to_wide(KX_TORVANE_ICONS_DIR);

class ExportToolbarTest : public UiTest {
protected:
    // The host's main window with the given icon folder, and the toolbar docked in it.
    void startHostUi(const std::u16string& iconsDir) {
        window_ = std::make_unique<hoststub::qt6::HostMainWindow>(iconsDir, u"C:\\host\\help");
        // Created only after the window exists; the first test checks that the toolbar's parent is
        // that window.
        toolbar_ = new QExportToolbar();
    }

    // Dropping the window also deletes the toolbar it owns, and this happens before the base
    // fixture restores the settings and the host state.
    void TearDown() override {
        window_.reset();
        UiTest::TearDown();
    }

    // Only actions that have a widget of their own are looked at, so separators pass unseen; an
    // unknown tooltip records a non-fatal failure and gives nullptr.
    QToolButton* button(const QString& toolTip) {
        for (QAction* action : toolbar_->actions())
            if (auto* b = qobject_cast<QToolButton*>(toolbar_->widgetForAction(action)); b && b->toolTip() == toolTip)
                return b;
        ADD_FAILURE() << "no button " << toolTip.toStdString();
        return nullptr;
    }

    // Only visible widgets count, so a dialog that was closed but kept is not found; with several
    // matches the last one in Qt's list wins, and nullptr means none matched.
    static QWidget* topLevel(const QString& objectName) {
        QWidget* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == objectName && w->isVisible())
                found = w;
        return found;
    }

    std::unique_ptr<hoststub::qt6::HostMainWindow> window_;
    QExportToolbar* toolbar_ = nullptr;  // the main window owns it
};

TEST_F(ExportToolbarTest, DocksAtTheTopOfTheMainWindowWithItsButtonsInOrder) {
    startHostUi(kIconsDir);
    EXPECT_EQ(toolbar_->objectName(), "KXExportToolbar");
    EXPECT_EQ(toolbar_->windowTitle(), "KXExportToolbar");
    EXPECT_EQ(toolbar_->parentWidget(), window_.get());
    EXPECT_EQ(window_->toolBarArea(toolbar_), Qt::TopToolBarArea);

    // Actions without a widget add no tooltip, so the list holds the buttons only, in the
    // toolbar's order.
    QStringList tips;
    for (QAction* action : toolbar_->actions())
        if (QWidget* w = toolbar_->widgetForAction(action))
            tips << w->toolTip();
    EXPECT_EQ(tips, QStringList({"Export", "Options", "Help", "About"}));
}

TEST_F(ExportToolbarTest, IconsComeFromTheHostIconFolder) {
    startHostUi(kIconsDir);
    const struct {
        const char* toolTip;
        const char* file;
    } icons[] = {{"Export", "export.png"}, {"Options", "options.png"}, {"Help", "help.png"}, {"About", "about.png"}};
    for (const auto& icon : icons) {
        // Both images are turned into ARGB32 so that pixels are compared rather than stored
        // formats; the pixmap is asked for at the file's own size, so no scaling takes place.
        const QImage expected = QImage(QString(KX_TORVANE_ICONS_DIR "/") + icon.file).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(expected.isNull()) << icon.file;
        const QImage shown = button(icon.toolTip)->icon().pixmap(expected.size()).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(shown, expected) << icon.file;
    }
}

TEST_F(ExportToolbarTest, MissingIconFilesLeaveButtonsWithoutIcons) {
    // The folder then exists and is not empty, yet it holds none of export.png, options.png,
    // help.png or about.png.
    config_.write("not_an_icon.png", "text, not an image");
    // path("") names the configuration folder itself, which becomes the icon folder.
    startHostUi(utf8_to_wide(config_.path("").c_str()));
    for (const char* tip : {"Export", "Options", "Help", "About"})
        EXPECT_TRUE(button(tip)->icon().isNull()) << tip;
}

TEST_F(ExportToolbarTest, HelpOpensThePageFromTheHostHelpFolder) {
    startHostUi(kIconsDir);
    button("Help")->click();
    const auto calls = win32stub::testing::shell_execute_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].operation, u"open");
    EXPECT_EQ(calls[0].file, u"C:\\host\\help\\uvk\\uvk_plugin_ref.html");
    EXPECT_EQ(calls[0].parameters, u"");
    EXPECT_EQ(calls[0].directory, u"");
    EXPECT_EQ(calls[0].show, SW_SHOWNORMAL);
}

TEST_F(ExportToolbarTest, AboutShowsThePluginVersionWithoutBlocking) {
    startHostUi(kIconsDir);
    button("About")->click();
    // take_modal_boxes returns the boxes recorded since it was last called and empties the record,
    // so exactly one entry means the click added one box.
    const auto boxes = hoststub::qt6::testing::take_modal_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Torvane");
    const QStringList lines = boxes[0].text.split('\n');
    // Only the first of the three lines is checked; the other two are not.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QString("Torvane version %1.").arg(pluginVersion));
}

TEST_F(ExportToolbarTest, OptionsShowsTheSameModelessDialogOnEveryPress) {
    startHostUi(kIconsDir);
    // Set before the first press because the dialog fills its widgets from the settings when it is
    // shown; index 7 shows as 1:20.
    UserSettings::instance().setModelScale(7);
    button("Options")->click();
    QWidget* dialog = topLevel("ExplortOptions");
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->findChild<QComboBox*>("modelScale")->currentText(), "1:20");
    // A second press must not build a new dialog: the visible one found by name is the same
    // pointer.
    button("Options")->click();
    EXPECT_EQ(topLevel("ExplortOptions"), dialog);
}

TEST_F(ExportToolbarTest, ExportRunsAnExportOfTheScene) {
    startHostUi(kIconsDir);
    auto scene = std::make_unique<hoststub::Scene>();
    // config_.write returns the path of the file it wrote, and that path becomes the scene's file,
    // so the export lands next to it.
    scene->set_file_path(utf8_to_wide(config_.write("Scenes/Tank.max", "").c_str()));
    hoststub::set_scene(std::move(scene));
    hoststub::testing::record_calls(true);
    button("Export")->click();
    EXPECT_THAT(hoststub::testing::calls(), ::testing::Contains("ProgressStart(Exporting scene...,1)"));
    // exportInProgress is back at zero right after the click, so the export ran to its end inside
    // the click.
    EXPECT_EQ(exportInProgress, 0u);
    // The output keeps the scene's folder but takes the lowercased name with the extension uvk:
    // Tank.max gives tank.uvk.
    EXPECT_TRUE(std::filesystem::is_regular_file(config_.posix("Scenes/tank.uvk")));
}

TEST_F(ExportToolbarTest, DrawnToAPicture) {
    startHostUi(kIconsDir);
    // Sizing and showing the window lays out the toolbar before grab renders it.
    window_->resize(400, 120);
    window_->show();
    const QString file = KX_TORVANE_PICTURES_DIR "/torvane_export_toolbar.png";
    ASSERT_TRUE(toolbar_->grab().save(file));
    EXPECT_FALSE(QImage(file).isNull());
}

}  // namespace
