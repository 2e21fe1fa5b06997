// The built module in a host that runs with its user interface: the host starts the toolbar's utility plug-in in
// its main window, and the module follows selection changes with its node-information overlay.
#include <gtest/gtest.h>

#include <QLocale>
#include <QToolBar>
#include <QToolButton>
#include <clocale>
#include <memory>
#include <string>

#include "host/interface.h"
#include "host/plugin_manager.h"
#include "host/qt6/host_main_window.h"
#include "host/scene.h"
#include "host/testing/reset.h"
#include "host/testing/viewport.h"
#include "host/viewport.h"
#include "win32/testing/files.h"

namespace {

// Loads the built module into a plugin manager, with the configuration folder on drive U:, and
// builds a host main window that gets the real icon folder.
class TorvaneModuleUi : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears host state left behind by any test that ran earlier.
        hoststub::testing::reset_host();
        // Writing a file creates the cfg folder, so the path given to the host exists.
        drive_.write("cfg/placeholder", "");
        hoststub::set_dir(APP_PLUGCFG_DIR, u"U:\\cfg");
        // module_ only points at the module the manager keeps.
        module_ = &plugins_.load(KX_TORVANE_MODULE);
        window_ = std::make_unique<hoststub::qt6::HostMainWindow>(
            u"C:" + QString(KX_TORVANE_ICONS_DIR).toStdU16String(), u"C:\\host\\help");
    }

    void TearDown() override {
        // Plug-ins are unloaded while the window still exists; only then does the window go.
        plugins_.unload_all();
        window_.reset();
        hoststub::testing::reset_host();
        hoststub::testing::take_graphics_calls();
        QLocale::setDefault(savedQtLocale_);
        // Starting the toolbar utility changes the C number locale; it is set back to "C" rather
        // than to a saved value.
        std::setlocale(LC_NUMERIC, "C");
    }

    win32stub::testing::TempDrive drive_{'U'};
    hoststub::PluginManager plugins_;
    const hoststub::PluginModule* module_ = nullptr;
    std::unique_ptr<hoststub::qt6::HostMainWindow> window_;

private:
    QLocale savedQtLocale_;
};

TEST_F(TorvaneModuleUi, TheHostStartsTheToolbarInItsMainWindow) {
    plugins_.start_global_utilities();
    auto* toolbar = window_->findChild<QToolBar*>("KXExportToolbar");
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(window_->toolBarArea(toolbar), Qt::TopToolBarArea);
    QStringList tips;
    for (QAction* action : toolbar->actions())
        if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(action))) {
            tips << button->toolTip();
            // Every icon must load, since the window got the real icon folder.
            EXPECT_FALSE(button->icon().isNull()) << button->toolTip().toStdString();
        }
    EXPECT_EQ(tips, QStringList({"Export", "Options", "Help", "About"}));

    // Stopping the utilities (as the host does before unloading) takes the toolbar away.
    plugins_.stop_global_utilities();
    // The toolbar is gone from the window once the utilities have stopped.
    EXPECT_EQ(window_->findChild<QToolBar*>("KXExportToolbar"), nullptr);
}

TEST_F(TorvaneModuleUi, ASelectionChangeRefreshesTheOverlay) {
    auto scene = std::make_unique<hoststub::Scene>();
    INode* box = scene->create_node(u"Box01");
    // The user text uses Windows line ends.
    box->SetUserPropBuffer(u"a = 1\r\nb = 2");
    hoststub::set_scene(std::move(scene));
    // There is no refresh call here: the module must react to the selection change by itself.
    hoststub::set_selection({box});

    hoststub::testing::take_graphics_calls();
    hoststub::redraw_views();
    std::vector<std::u16string> texts;
    for (const auto& call : hoststub::testing::take_graphics_calls())
        if (call.kind == hoststub::testing::GraphicsCall::Text)
            texts.push_back(call.text);
    // The carriage returns are gone, and each line comes as a text of its own.
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"Node 'Box01':", u"a = 1", u"b = 2"}));
}

}  // namespace
