/*
 * Checks the options dialog: the names, texts and order of its widgets, that showing it loads
 * every widget from the settings record, that OK stores the widgets into the record, writes the
 * settings file and closes, and that Cancel changes neither the record nor the file. Widgets are
 * reached by object name through child, and settingsFile reads the torvane.cfg that saving writes
 * into the configuration folder UiTest sets up. Each test follows the same order: set the
 * settings, show, edit, press a button, then read the results back.
 */
#include "ui/options_dialog.h"

#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <fstream>
#include <sstream>

#include "settings/model_scale.h"
#include "ui_fixture.h"

namespace {

// When no widget has that name, a non-fatal failure naming it is recorded and the nullptr is still
// returned.
template <class W>
W* child(QWidget& dialog, const char* name) {
    W* widget = dialog.findChild<W*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// The item texts in their order, index 0 first.
QStringList items(QComboBox* box) {
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

class OptionsDialogTest : public UiTest {
protected:
    void press(QDialogButtonBox::StandardButton which) {
        child<QDialogButtonBox>(dialog_, "buttonBox")->button(which)->click();
    }

    // Reads the whole file as bytes, so line ends stay as they were written; a file that cannot be
    // opened reads as an empty string.
    std::string settingsFile() const {
        std::ifstream in(config_.posix("torvane.cfg"), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

    // Built with the fixture before SetUp runs, and without a parent.
    QOptionsDlg dialog_;
};

TEST_F(OptionsDialogTest, FormHasItsNamesTextsAndOrder) {
    EXPECT_EQ(dialog_.objectName(), "ExplortOptions");
    EXPECT_EQ(dialog_.windowTitle(), "Dialog");
    EXPECT_EQ(dialog_.parentWidget(), nullptr);
    EXPECT_EQ(items(child<QComboBox>(dialog_, "exportVersion")), QStringList({"10 (recomended)", "11 (devs only)"}));
    EXPECT_EQ(items(child<QComboBox>(dialog_, "smoothNormals")),
              QStringList({"Off", "On", "Marked, def. Off", "Marked, def. On"}));
    QStringList scales;
    // The labels come from the same table the settings use, so the expected list follows that
    // table's size and order.
    for (int i = 0; i < kModelScaleCount; ++i)
        scales << QString::fromUtf8(modelScaleLabel(i).data(), qsizetype(modelScaleLabel(i).size()));
    EXPECT_EQ(items(child<QComboBox>(dialog_, "modelScale")), scales);

    const struct {
        const char* name;
        const char* text;
    } checks[] = {{"exportHiddenObjects", "Export hidden objects"},
                  {"errorOnInvalidUserDefs", "Error on invalid user defines"},
                  {"showNodeInfo", "Show node info."},
                  {"showExportStat", "Show export stat."},
                  {"runViewerAfterExport", "Run external viewer after export"}};
    for (const auto& c : checks)
        EXPECT_EQ(child<QCheckBox>(dialog_, c.name)->text(), c.text);
    // These three only have to exist.
    for (const char* edit : {"viewerPath", "viewerArgs", "viewerWorkDir"})
        child<QLineEdit>(dialog_, edit);

    // The groups follow each other in the vertical layout, then the buttons OK and Cancel.
    QStringList order;
    QBoxLayout* column = child<QBoxLayout>(dialog_, "verticalLayout");
    // column is null when the layout is missing, which ends the loop at once; items without a
    // widget, such as spacers, are skipped.
    for (int i = 0; column && i < column->count(); ++i)
        if (QWidget* w = column->itemAt(i)->widget())
            order << (qobject_cast<QGroupBox*>(w) ? qobject_cast<QGroupBox*>(w)->title() : w->objectName());
    EXPECT_EQ(order, QStringList({"General", "Normals", "Misc", "View", "External viewer", "buttonBox"}));
    EXPECT_EQ(child<QDialogButtonBox>(dialog_, "buttonBox")->standardButtons(),
              QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
}

TEST_F(OptionsDialogTest, ShowingLoadsEveryWidgetFromTheSettings) {
    UserSettings& s = UserSettings::instance();
    // Every value differs from its default, so a widget that show left untouched would fail its
    // check.
    s.setExportVersion(11);
    s.setSmoothNormals(3);
    s.setModelScale(9);
    s.setRunViewerAfterExport(true);
    s.setExportHiddenObjects(true);
    s.setErrorOnInvalidUserDefs(true);
    s.setShowExportStat(true);
    s.setShowNodeInfo(false);
    s.setViewerPath(u"C:\\Программы\\viewer.exe");
    s.setViewerArgs(u"-open $FILE$");
    s.setViewerWorkDir(u"C:\\work");
    dialog_.show();

    EXPECT_EQ(child<QComboBox>(dialog_, "exportVersion")->currentIndex(), 1);
    EXPECT_EQ(child<QComboBox>(dialog_, "smoothNormals")->currentIndex(), 3);
    // Index 9 of the scale table shows as 1:50.
    EXPECT_EQ(child<QComboBox>(dialog_, "modelScale")->currentText(), "1:50");
    EXPECT_TRUE(child<QCheckBox>(dialog_, "runViewerAfterExport")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(dialog_, "exportHiddenObjects")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(dialog_, "errorOnInvalidUserDefs")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(dialog_, "showExportStat")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(dialog_, "showNodeInfo")->isChecked());
    EXPECT_EQ(child<QLineEdit>(dialog_, "viewerPath")->text(), QString::fromUtf8("C:\\Программы\\viewer.exe"));
    EXPECT_EQ(child<QLineEdit>(dialog_, "viewerArgs")->text(), "-open $FILE$");
    EXPECT_EQ(child<QLineEdit>(dialog_, "viewerWorkDir")->text(), "C:\\work");
}

TEST_F(OptionsDialogTest, AnUnknownFormatVersionLeavesTheFormatBoxAsItWas) {
    UserSettings::instance().setExportVersion(11);
    dialog_.show();
    dialog_.hide();
    // 12 matches no item, so this show leaves the box at index 1 from the show before.
    UserSettings::instance().setExportVersion(12);
    dialog_.show();
    EXPECT_EQ(child<QComboBox>(dialog_, "exportVersion")->currentIndex(), 1);
}

TEST_F(OptionsDialogTest, OkStoresSavesRefreshesTheOverlayAndCloses) {
    // A selected node with user text gives the overlay something to draw before OK is pressed.
    const auto nodes = showScene({{u"Box01", u"a = 1"}});
    hoststub::set_selection({nodes[0]});
    dialog_.show();
    child<QComboBox>(dialog_, "exportVersion")->setCurrentIndex(1);
    child<QComboBox>(dialog_, "smoothNormals")->setCurrentIndex(0);
    // Index 10 is the last label, 1:100, which the file check below expects on its tenth line.
    child<QComboBox>(dialog_, "modelScale")->setCurrentIndex(10);
    child<QCheckBox>(dialog_, "runViewerAfterExport")->setChecked(true);
    child<QCheckBox>(dialog_, "exportHiddenObjects")->setChecked(true);
    child<QCheckBox>(dialog_, "errorOnInvalidUserDefs")->setChecked(true);
    child<QCheckBox>(dialog_, "showExportStat")->setChecked(true);
    child<QCheckBox>(dialog_, "showNodeInfo")->setChecked(false);
    child<QLineEdit>(dialog_, "viewerPath")->setText(QString::fromUtf8("C:\\Программы\\viewer.exe"));
    child<QLineEdit>(dialog_, "viewerArgs")->setText("$FILE$ -x");
    child<QLineEdit>(dialog_, "viewerWorkDir")->setText("C:\\work");
    press(QDialogButtonBox::Ok);

    EXPECT_FALSE(dialog_.isVisible());
    EXPECT_EQ(dialog_.result(), QDialog::Accepted);
    const UserSettings& s = UserSettings::instance();
    EXPECT_EQ(s.getExportVersion(), 11);
    EXPECT_EQ(s.getSmoothNormals(), 0u);
    EXPECT_EQ(s.getModelScale(), 10);
    EXPECT_TRUE(s.getRunViewerAfterExport());
    EXPECT_TRUE(s.getExportHiddenObjects());
    EXPECT_TRUE(s.getErrorOnInvalidUserDefs());
    EXPECT_TRUE(s.getShowExportStat());
    EXPECT_FALSE(s.getShowNodeInfo());
    EXPECT_EQ(s.getViewerPath(), u"C:\\Программы\\viewer.exe");
    EXPECT_EQ(s.getViewerArgs(), u"$FILE$ -x");
    EXPECT_EQ(s.getViewerWorkDir(), u"C:\\work");
    // Seventeen lines: 11 first, smoothing 0 third, the viewer flag fourth, then the three viewer
    // texts, the label 1:100 tenth, hidden objects and user-define errors eleventh and twelfth,
    // export stat and node info fourteenth and fifteenth, and the export version 11 last.
    EXPECT_EQ(settingsFile(), "11\n1\n0\n1\nC:\\Программы\\viewer.exe\n$FILE$ -x\nC:\\work\n1\n1\n1:100\n1\n1\n1\n1\n0\n0\n11\n");

    // showNodeInfo went off: the overlay holds one empty line now.
    hoststub::testing::take_graphics_calls();
    hoststub::redraw_views();
    const auto calls = hoststub::testing::take_graphics_calls();
    // Three calls: the transform, the color and one text.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].text, u"");
}

TEST_F(OptionsDialogTest, CancelKeepsSettingsAndFileAndTheNextShowReloads) {
    // The bytes a default record writes; finding them unchanged afterwards shows that Cancel wrote
    // nothing.
    const std::string before = "11\n1\n2\n0\n\n\n\n1\n1\n1:1\n0\n0\n1\n0\n1\n0\n10\n";
    config_.write("torvane.cfg", before);
    UserSettings::instance().setSmoothNormals(2);
    // The record's viewer arguments differ from the file's empty line, so the reload at the end
    // shows that the widgets are filled from the record.
    UserSettings::instance().setViewerArgs(u"stored");
    dialog_.show();
    child<QComboBox>(dialog_, "smoothNormals")->setCurrentIndex(1);
    child<QLineEdit>(dialog_, "viewerArgs")->setText("cancelled");
    press(QDialogButtonBox::Cancel);

    EXPECT_FALSE(dialog_.isVisible());
    EXPECT_EQ(UserSettings::instance().getSmoothNormals(), 2u);
    EXPECT_EQ(UserSettings::instance().getViewerArgs(), u"stored");
    EXPECT_EQ(settingsFile(), before);
    // The second show refills the widgets from the record, so the cancelled edits are gone.
    dialog_.show();
    EXPECT_EQ(child<QComboBox>(dialog_, "smoothNormals")->currentIndex(), 2);
    EXPECT_EQ(child<QLineEdit>(dialog_, "viewerArgs")->text(), "stored");
}

TEST_F(OptionsDialogTest, ASettingsFileThatCannotBeWrittenWarnsAndKeepsTheValues) {
    // The folder does not exist, so writing the file fails.
    hoststub::set_dir(APP_PLUGCFG_DIR, utf8_to_wide(config_.path("missing\\folder").c_str()));
    dialog_.show();
    child<QCheckBox>(dialog_, "exportHiddenObjects")->setChecked(true);
    press(QDialogButtonBox::Ok);

    // The value stays in the record even though the file was not written.
    EXPECT_TRUE(UserSettings::instance().getExportHiddenObjects());
    const auto boxes = win32stub::testing::take_message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"UVK Plugin Warning");
    // The dialog closes after the warning all the same.
    EXPECT_FALSE(dialog_.isVisible());
}

TEST_F(OptionsDialogTest, DrawnToAPicture) {
    dialog_.show();
    const QString file = KX_TORVANE_PICTURES_DIR "/torvane_options_dialog.png";
    ASSERT_TRUE(dialog_.grab().save(file));
    QImage picture(file);
    // The grabbed picture must be at least 300 by 250 pixels.
    EXPECT_GE(picture.width(), 300);
    EXPECT_GE(picture.height(), 250);
}

}  // namespace
