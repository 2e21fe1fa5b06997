/*
 * Checks the toolbar utility and its class descriptor: the names and identifiers the descriptor
 * reports, that Create hands back one utility until the host deletes it, and that Start docks the
 * toolbar in the main window and changes the number locale. Because Start changes both the C and
 * the Qt locale, the fixture saves both and builds a host main window before each test. TearDown
 * drops the window first and then puts both locales back.
 */
#include "ui/kx_toolbar.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>
#include <memory>
#include <string>

#include "host/qt6/host_main_window.h"
#include "plugin/module_values.h"
#include "ui/kx_toolbar_class_desc.h"
#include "ui_fixture.h"

namespace {

class KXToolbarTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Passing nullptr only queries the locale; the result is copied because the next setlocale
        // call may overwrite the string it points to.
        savedCLocale_ = std::setlocale(LC_NUMERIC, nullptr);
        window_ = std::make_unique<hoststub::qt6::HostMainWindow>(u"C:\\host\\icons", u"C:\\host\\help");
    }

    void TearDown() override {
        window_.reset();
        QLocale::setDefault(savedQtLocale_);
        std::setlocale(LC_NUMERIC, savedCLocale_.c_str());
        UiTest::TearDown();
    }

    std::unique_ptr<hoststub::qt6::HostMainWindow> window_;

private:
    // A default-constructed QLocale copies the default locale when the fixture is built, before
    // any test changes it.
    QLocale savedQtLocale_;
    std::string savedCLocale_;
};

TEST_F(KXToolbarTest, DescriptorNamesTheToolbarUtility) {
    ClassDesc* desc = getKXToolbarClassDesc();
    EXPECT_TRUE(desc->IsPublic());
    EXPECT_EQ(MSTR(desc->ClassName()), u"UVK Export Toolbar");
    EXPECT_EQ(MSTR(desc->NonLocalizedClassName()), u"UVK Export Toolbar");
    EXPECT_EQ(MSTR(desc->InternalName()), u"UVK Export toolbar");
    EXPECT_EQ(desc->SuperClassID(), 0x10e0u);
    EXPECT_EQ(desc->ClassID(), Class_ID(0x3a250e10, 0x5e5677a4));
    EXPECT_EQ(MSTR(desc->Category()), u"Utility Toolbar");
    EXPECT_EQ(desc->HInstance(), hInstance);
}

TEST_F(KXToolbarTest, CreateGivesTheSameUtilityUntilTheHostDeletesIt) {
    ClassDesc* desc = getKXToolbarClassDesc();
    // The two calls pass different arguments, yet both must return the same object.
    auto* first = static_cast<GUP*>(desc->Create(FALSE));
    EXPECT_EQ(desc->Create(TRUE), first);
    first->DeleteThis();
    // A new one, which must be usable (a stale object would be caught by the address sanitizer here).
    auto* second = static_cast<GUP*>(desc->Create(FALSE));
    EXPECT_EQ(second->Start(), GUPRESULT_KEEP);
    second->Stop();
    second->DeleteThis();
}

TEST_F(KXToolbarTest, StartDocksTheToolbarAndSetsNumbersWithADot) {
    // A German default writes decimals with a comma, so these starting values show whether Start
    // really changes the locales.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QKXToolbar utility;
    EXPECT_EQ(utility.toolbar(), nullptr);
    EXPECT_EQ(utility.Start(), GUPRESULT_KEEP);

    // After Start the C library formats numbers as en_US.UTF-8 does.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "en_US.UTF-8");
    // Qt keeps the system's language but takes the number options of the C locale.
    EXPECT_EQ(QLocale().numberOptions(), QLocale::c().numberOptions());
    EXPECT_EQ(QLocale().language(), QLocale::system().language());
    ASSERT_NE(utility.toolbar(), nullptr);
    // The toolbar is found by object name among the window's children, so it really sits in that
    // window.
    EXPECT_EQ(window_->findChild<QToolBar*>("KXExportToolbar"), utility.toolbar());
    EXPECT_EQ(window_->toolBarArea(utility.toolbar()), Qt::TopToolBarArea);
}

TEST_F(KXToolbarTest, DeletingTheUtilityRemovesTheToolbarEvenAfterTheMainWindowWent) {
    {
        QKXToolbar utility;
        utility.Start();
        ASSERT_NE(window_->findChild<QToolBar*>("KXExportToolbar"), nullptr);
    }
    // Leaving the block destroyed the utility, and that must have taken its toolbar out of the
    // window.
    EXPECT_EQ(window_->findChild<QToolBar*>("KXExportToolbar"), nullptr);

    QKXToolbar utility;
    utility.Start();
    window_.reset();  // the main window deletes its toolbar first; the utility must not delete it again
    // toolbar() turns to nullptr once the window has deleted the toolbar, so the utility later
    // finds nothing left to delete.
    EXPECT_EQ(utility.toolbar(), nullptr);
}

}  // namespace
