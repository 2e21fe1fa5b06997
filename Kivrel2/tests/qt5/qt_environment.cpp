// One QApplication for the whole program, on the offscreen platform unless the caller chose another; the
// environment is put back when the program ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (const char* platform = std::getenv("QT_QPA_PLATFORM"))
            previousPlatform_ = platform;
        else
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override {
        app_.reset();
        if (!previousPlatform_)
            unsetenv("QT_QPA_PLATFORM");
    }

private:
    int argc_ = 1;
    char name_[16] = "kivrel_qt5";
    char* argv_[2] = {name_, nullptr};
    std::optional<std::string> previousPlatform_;
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] const auto* environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

// Qt 5's offscreen platform never frees its screen. Only a full stack of each allocation shows that it came from
// there, so the leak check may pass over exactly those.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libqoffscreen.so\n";
}
