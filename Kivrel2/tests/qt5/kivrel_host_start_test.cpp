// The host with its user interface: it loads the module, starts the global utility plug-ins and so gets the
// argument toolbar, linked to the module's own argument manager.
#include <gtest/gtest.h>

#include <QSpinBox>
#include <QToolBar>
#include <memory>

#include "host/interface.h"
#include "host/plugin_manager.h"
#include "host/qt/main_window.h"
#include "host/testing/reset.h"
#include "kivrel_manager.h"

namespace {

class KivrelHostStart : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<hoststub::HostMainWindow>();
        plugins_.load(KX_KIVREL_MODULE);
        manager_ = static_cast<IKivrelManager*>(plugins_.create(0x900F, Class_ID(0x1b852c15, 0x6d124382)));
        ASSERT_NE(manager_, nullptr);
    }
    // The host closes its main window before it unloads the plug-ins whose toolbars it holds.
    void TearDown() override {
        window_.reset();
        plugins_.unload_all();
        hoststub::testing::reset_host();
    }

    QSpinBox* spinBox() const {
        auto* bar = window_ ? window_->findChild<QToolBar*>(QStringLiteral("ArgToolbar")) : nullptr;
        return bar ? bar->findChild<QSpinBox*>() : nullptr;
    }

    std::unique_ptr<hoststub::HostMainWindow> window_;
    hoststub::PluginManager plugins_;
    IKivrelManager* manager_ = nullptr;
};

TEST_F(KivrelHostStart, StartingTheGlobalUtilitiesDocksTheToolbarLinkedToTheModulesManager) {
    EXPECT_EQ(spinBox(), nullptr);
    plugins_.start_global_utilities();
    QSpinBox* box = spinBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(window_->toolBarArea(window_->findChild<QToolBar*>(QStringLiteral("ArgToolbar"))),
              Qt::BottomToolBarArea);

    manager_->SetCurrentArgument(12);
    EXPECT_EQ(box->value(), 12);
    GetCOREInterface()->SetTime(480);
    box->setValue(3);
    EXPECT_EQ(manager_->GetCurrentArgument(), 3);
    EXPECT_EQ(GetCOREInterface()->GetTime(), 0);
}

TEST_F(KivrelHostStart, AMainWindowClosedFirstLeavesTheManagerNothingToCall) {
    plugins_.start_global_utilities();
    ASSERT_NE(spinBox(), nullptr);
    window_.reset();
    manager_->SetCurrentArgument(4);
    EXPECT_EQ(manager_->GetCurrentArgument(), 4);
}

}  // namespace
