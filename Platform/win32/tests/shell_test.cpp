#include <gtest/gtest.h>

#include "file_test_support.h"
#include "win32/testing/files.h"
#include "win32/testing/shell.h"

using win32stub::testing::TempDrive;

namespace {

class ShellExecute : public ::testing::Test {
protected:
    void TearDown() override {
        win32stub::testing::clear_shell_execute_calls();
        win32stub::testing::set_shell_execute_result(42);
    }
};

class FileOperation : public ::testing::Test {
protected:
    void TearDown() override { win32stub::testing::set_trash_data_home(""); }
};

}  // namespace

TEST_F(ShellExecute, IsRecordedAndAnswersAsSet) {
    HINSTANCE result = ShellExecuteW(nullptr, u"open", u"C:\\help\\page.html", nullptr, nullptr, SW_SHOW);
    EXPECT_GT(reinterpret_cast<INT_PTR>(result), 32);
    win32stub::testing::set_shell_execute_result(2);
    result = ShellExecuteW(nullptr, nullptr, u"viewer.exe", u"\"a b.uvk\"", u"C:\\", SW_SHOWNORMAL);
    EXPECT_EQ(reinterpret_cast<INT_PTR>(result), 2);

    auto calls = win32stub::testing::shell_execute_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].operation, u"open");
    EXPECT_EQ(calls[0].file, u"C:\\help\\page.html");
    EXPECT_EQ(calls[0].show, SW_SHOW);
    EXPECT_EQ(calls[1].parameters, u"\"a b.uvk\"");
    EXPECT_EQ(calls[1].directory, u"C:\\");
    win32stub::testing::clear_shell_execute_calls();
    EXPECT_TRUE(win32stub::testing::shell_execute_calls().empty());
}

namespace {

HRESULT delete_to_trash(const std::string& path) {
    IFileOperation* operation = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_IFileOperation,
                                  reinterpret_cast<void**>(&operation));
    if (FAILED(hr))
        return hr;
    operation->SetOperationFlags(FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI);
    IShellItem* item = nullptr;
    hr = SHCreateItemFromParsingName(wide(path).c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(&item));
    if (SUCCEEDED(hr)) {
        hr = operation->DeleteItem(item, nullptr);
        if (SUCCEEDED(hr))
            hr = operation->PerformOperations();
        item->Release();
    }
    operation->Release();
    return hr;
}

}  // namespace

TEST_F(FileOperation, NeedsComOnTheThread) {
    TempDrive drive;
    EXPECT_EQ(delete_to_trash(drive.write("f.txt", "x")), CO_E_NOTINITIALIZED);
    EXPECT_TRUE(std::filesystem::exists(drive.posix("f.txt")));
}

TEST_F(FileOperation, MovesItemsIntoTheTrashWithTheirOrigin) {
    TempDrive drive;
    TempDrive home('H');
    win32stub::testing::set_trash_data_home(home.posix("data"));
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);

    EXPECT_EQ(delete_to_trash(drive.write("my file.txt", "one")), S_OK);
    EXPECT_EQ(delete_to_trash(drive.write("my file.txt", "two")), S_OK);
    EXPECT_FALSE(std::filesystem::exists(drive.posix("my file.txt")));
    EXPECT_EQ(posix_content(home.posix("data/Trash/files/my file.txt")), "one");
    EXPECT_EQ(posix_content(home.posix("data/Trash/files/my file.txt.2")), "two");
    std::string info = posix_content(home.posix("data/Trash/info/my file.txt.trashinfo"));
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + drive.posix("my%20file.txt") + "\nDeletionDate=", 0), 0u) << info;

    EXPECT_EQ(delete_to_trash(drive.path("missing.txt")), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));

    std::string held = drive.write("held.txt", "x");
    HANDLE holder = open_file(held, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_EQ(delete_to_trash(held), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
    CloseHandle(holder);
    EXPECT_TRUE(std::filesystem::exists(drive.posix("held.txt")));
    CoUninitialize();
}
