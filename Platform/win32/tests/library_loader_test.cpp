#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "win32/errors.h"
#include "win32/modules.h"
#include "win32/testing/files.h"

namespace {

class LibraryLoader : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(KX_TEST_MODULE, drive.posix("Answer.dll"));
        drive.write("text.dll", "not a module");
    }
    std::u16string path(const char* relative) {
        std::string text = drive.path(relative);
        return std::u16string(text.begin(), text.end());
    }
    win32stub::testing::TempDrive drive{'M'};
};

TEST_F(LibraryLoader, LoadsFindsSymbolsAndCountsLoads) {
    HMODULE module = LoadLibraryW(path("answer.dll").c_str());  // names are case-blind
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(LoadLibraryW(path("Answer.dll").c_str()), module);

    FARPROC answer = GetProcAddress(module, "kx_test_answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(answer))(), 42);
    char16_t name[MAX_PATH];
    GetModuleFileNameW(module, name, MAX_PATH);
    EXPECT_EQ(std::u16string(name), path("Answer.dll"));

    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, "no_such_function"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_NE(GetProcAddress(module, "kx_test_answer"), nullptr);  // one load is still held
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetProcAddress(module, "kx_test_answer"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(LibraryLoader, FailuresCarryTheSystemsCodes) {
    struct Case {
        std::u16string path;
        DWORD error;
    };
    const Case cases[] = {
        {path("missing.dll"), ERROR_MOD_NOT_FOUND},
        {path("no\\such\\folder.dll"), ERROR_MOD_NOT_FOUND},
        {path(""), ERROR_MOD_NOT_FOUND},  // a folder
        {path("text.dll"), ERROR_BAD_EXE_FORMAT},
        {u"M:\\" + std::u16string(300, u'x') + u".dll", ERROR_FILENAME_EXCED_RANGE},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(c.path.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

}  // namespace
