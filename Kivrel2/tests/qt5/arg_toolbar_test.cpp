// The argument toolbar in the host's main window: its place and widgets, the two-way link with the argument
// manager, the clamp of its spin box, and a main window destroyed before the manager is done. The utility plug-in
// runs from this program, with the built Kivrel module's handle as its own, so that it finds the toolbar's module
// where the host would.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QSpinBox>
#include <QToolBar>
#include <memory>
#include <string>

#include "kivrel_gup.h"
#include "host/interface.h"
#include "host/qt/main_window.h"
#include "host/testing/reset.h"
#include "kivrel_controls.h"
#include "kivrel_manager.h"
#include "kivrel_resources.h"
#include "win32/modules.h"

namespace {

// Loads the module itself and registers its handle as the Kivrel module handle, then makes a fresh
// main window; the utility plug-in exists only once start() has run.
class ArgToolbarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Drive C: is the file system's root.
        const std::string posix = KX_KIVREL_MODULE;
        // Each byte of the path becomes one UTF-16 unit, so the path is taken as plain ASCII.
        module_ = LoadLibraryW((u"C:" + std::u16string(posix.begin(), posix.end())).c_str());
        ASSERT_NE(module_, nullptr);
        setKivrelModuleHandle(module_);
        window_ = std::make_unique<hoststub::HostMainWindow>();
    }
    void TearDown() override {
        // The window goes first, then the plug-in; the manager is reset so the next test starts at
        // -1, and the handle is cleared before the library is freed.
        window_.reset();
        if (gup_)
            gup_->DeleteThis();
        kivrelManager().Reset();
        setKivrelModuleHandle(nullptr);
        if (module_)
            FreeLibrary(module_);
        hoststub::testing::reset_host();
    }

    // As the host does when it starts with its user interface.
    void start() {
        // Create(FALSE) hands out the descriptor's one instance, and Start returns 0 when it
        // succeeds.
        gup_ = static_cast<KivrelGUP*>(kivrelGUPDesc.Create(FALSE));
        EXPECT_EQ(gup_->Start(), 0u);
    }
    // Found by object name, and null while nothing has docked a toolbar in this window.
    QToolBar* toolbar() const { return window_->findChild<QToolBar*>(QStringLiteral("ArgToolbar")); }
    // Callers must already know the toolbar exists, since a null toolbar is not checked here.
    QSpinBox* spinBox() const { return toolbar()->findChild<QSpinBox*>(); }

    static KivrelManager& manager() { return kivrelManager(); }
    static TimeValue now() { return GetCOREInterface()->GetTime(); }
    static void moveTo(TimeValue t) { GetCOREInterface()->SetTime(t); }

    HMODULE module_ = nullptr;
    std::unique_ptr<hoststub::HostMainWindow> window_;
    KivrelGUP* gup_ = nullptr;
};

TEST_F(ArgToolbarTest, DocksAtTheBottomOfTheMainWindowWithItsLabelThenItsSpinBox) {
    start();
    QToolBar* bar = toolbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->objectName(), "ArgToolbar");
    EXPECT_EQ(bar->windowTitle(), "ArgToolbar");
    EXPECT_EQ(bar->parent(), window_.get());
    EXPECT_EQ(window_->toolBarArea(bar), Qt::BottomToolBarArea);

    const QList<QAction*> actions = bar->actions();
    ASSERT_EQ(actions.size(), 2);
    auto* label = qobject_cast<QLabel*>(bar->widgetForAction(actions[0]));
    auto* box = qobject_cast<QSpinBox*>(bar->widgetForAction(actions[1]));
    ASSERT_NE(label, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(label->text(), "Argument:  ");
    EXPECT_EQ(box->minimum(), -1);
    EXPECT_EQ(box->maximum(), 10000);
    EXPECT_EQ(box->value(), -1);
}

TEST_F(ArgToolbarTest, ANewValueInTheSpinBoxBecomesTheCurrentArgumentAndMovesTheTimeSlider) {
    start();
    manager().SetCurrentArgument(12);
    moveTo(300);
    // Argument 12 keeps time 300, 3 is current at 0, and moving to 50 while 3 is current is the
    // time 3 returns to below.
    manager().SetCurrentArgument(3);
    ASSERT_EQ(now(), 0);
    moveTo(50);

    spinBox()->setValue(12);
    EXPECT_EQ(manager().GetCurrentArgument(), 12);
    EXPECT_EQ(now(), 300);
    spinBox()->setValue(3);
    EXPECT_EQ(manager().GetCurrentArgument(), 3);
    EXPECT_EQ(now(), 50);
}

TEST_F(ArgToolbarTest, EveryChangeOfTheCurrentArgumentShowsInTheSpinBox) {
    start();
    manager().SetCurrentArgument(7);
    EXPECT_EQ(spinBox()->value(), 7);

    auto* c = new FloatKivrelControl(FALSE);
    c->AppendNewController();
    c->SetEntryArgument(0, 42);
    EXPECT_EQ(spinBox()->value(), 42);
    // A new controller's first entry is active, so changing its argument to 42 makes 42 current
    // and shows it.
    EXPECT_EQ(c->GetActiveIndex(), 0);

    // The last controller to go resets the manager.
    c->DeleteThis();
    EXPECT_EQ(manager().GetCurrentArgument(), -1);
    EXPECT_EQ(spinBox()->value(), -1);
}

TEST_F(ArgToolbarTest, ArgumentsOutsideTheSpinBoxRangeShowClampedAndTheClampedValueBecomesCurrent) {
    struct Case {
        int shownBefore;
        int argument;
        int shown;
        int current;
    };
    const Case cases[] = {
        {-1, 20000, 10000, 10000},
        {-1, 999999999, 10000, 10000},
        {-1, 10000, 10000, 10000},
        {5, -7, -1, -1},
        // The box already shows the clamped value, so nothing signals: the argument itself stays current.
        {10000, 20000, 10000, 20000},
    };
    start();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.argument);
        manager().SetCurrentArgument(k.shownBefore);
        ASSERT_EQ(spinBox()->value(), k.shownBefore);
        manager().SetCurrentArgument(k.argument);
        EXPECT_EQ(spinBox()->value(), k.shown);
        EXPECT_EQ(manager().GetCurrentArgument(), k.current);
    }
}

TEST_F(ArgToolbarTest, AnActiveEntryAboveTheRangeIsDroppedByTheClamp) {
    start();
    auto* c = new FloatKivrelControl(FALSE);
    c->AppendNewController();
    ASSERT_EQ(c->GetActiveIndex(), 0);
    c->SetEntryArgument(0, 20000);
    EXPECT_EQ(manager().GetCurrentArgument(), 10000);
    // The clamp makes 10000 current, which no longer matches the entry's 20000, so the entry stops
    // being active.
    EXPECT_EQ(c->GetActiveIndex(), -1);
    c->DeleteThis();
}

TEST_F(ArgToolbarTest, AMainWindowDestroyedFirstTakesTheToolbarOutOfTheManagersReach) {
    start();
    // The toolbar dies with its window, and the manager's later set and Reset still succeed
    // without it.
    window_.reset();
    manager().SetCurrentArgument(4);
    EXPECT_EQ(manager().GetCurrentArgument(), 4);
    manager().Reset();
    EXPECT_EQ(manager().GetCurrentArgument(), -1);
}

TEST_F(ArgToolbarTest, TheUtilityPluginsDescriptorHandsOutItsOneInstance) {
    EXPECT_EQ(kivrelGUPDesc.ClassID(), Class_ID(0x247e7165, 0x7eaf6341));
    EXPECT_EQ(kivrelGUPDesc.SuperClassID(), GUP_CLASS_ID);
    EXPECT_EQ(MSTR(kivrelGUPDesc.ClassName()), u"KivrelGUP");
    EXPECT_EQ(MSTR(kivrelGUPDesc.Category()), u"Brindlemark Plugins");
    EXPECT_EQ(MSTR(kivrelGUPDesc.InternalName()), u"Kivrel UI");
    EXPECT_EQ(kivrelGUPDesc.IsPublic(), TRUE);
    EXPECT_EQ(kivrelGUPDesc.HInstance(), kivrelModuleHandle());
    gup_ = static_cast<KivrelGUP*>(kivrelGUPDesc.Create(FALSE));
    // A second Create returns the same instance, and creating it alone docks no toolbar; only
    // Start does.
    EXPECT_EQ(kivrelGUPDesc.Create(TRUE), gup_);
    EXPECT_EQ(toolbar(), nullptr);
}

TEST_F(ArgToolbarTest, ArgumentChangesShowNowhereWithoutAStartedToolbar) {
    // No main window: nothing to dock in.
    window_.reset();
    start();
    manager().SetCurrentArgument(5);
    EXPECT_EQ(manager().GetCurrentArgument(), 5);
    window_ = std::make_unique<hoststub::HostMainWindow>();
    EXPECT_EQ(toolbar(), nullptr);

    // A toolbar whose utility plug-in is gone no longer follows.
    gup_->DeleteThis();
    gup_ = nullptr;
    start();
    gup_->DeleteThis();
    gup_ = nullptr;
    // The second start docked a toolbar in the new window, but once its plug-in is deleted that
    // toolbar keeps showing -1.
    manager().SetCurrentArgument(8);
    ASSERT_NE(toolbar(), nullptr);
    EXPECT_EQ(spinBox()->value(), -1);
}

TEST_F(ArgToolbarTest, DrawsItselfToAPictureInTheBuildFolder) {
    start();
    manager().SetCurrentArgument(12);
    window_->resize(320, 120);
    window_->show();
    // The window is grabbed at 320 by 120 on whatever platform Qt runs, then saved and read back
    // to check the file's size.
    const QPixmap picture = window_->grab();
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(picture.save(QStringLiteral(KX_TOOLBAR_PICTURE), "PNG"));
    const QImage back(QStringLiteral(KX_TOOLBAR_PICTURE));
    EXPECT_EQ(back.size(), picture.size());
    EXPECT_GT(back.width(), back.height());
}

}  // namespace
