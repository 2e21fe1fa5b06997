#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>
#include <tuple>
#include <vector>

#include "file_test_support.h"
#include "win32/testing/files.h"

using win32stub::testing::TempDrive;

namespace {

struct Entry {
    std::string name;
    DWORD attributes;
    unsigned long long size;
};

std::vector<Entry> list(const std::string& pattern) {
    std::vector<Entry> out;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(wide(pattern).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE)
        return out;
    do {
        out.push_back({narrow(data.cFileName), data.dwFileAttributes,
                       (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow});
    } while (FindNextFileW(find, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(find));
    return out;
}

std::vector<std::string> names(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const Entry& e : entries)
        out.push_back(e.name);
    return out;
}

}  // namespace

TEST(FindFiles, ListsSortedIgnoringCaseWithAttributes) {
    TempDrive drive;
    drive.write("w/b.txt", "12345");
    drive.write("w/A.txt", "");
    drive.write("w/c/inner.txt", "x");
    drive.write("w/.metadata.json", "{}");
    drive.write("w/sys.bin", "s");
    drive.write("w/hid.txt", "h");
    ASSERT_TRUE(SetFileAttributesW(wide(drive.path("w\\sys.bin")).c_str(), FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(SetFileAttributesW(wide(drive.path("w\\hid.txt")).c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesW(wide(drive.path("w\\A.txt")).c_str(), FILE_ATTRIBUTE_READONLY));

    std::vector<Entry> entries = list(drive.path("w\\*"));
    EXPECT_EQ(names(entries),
              (std::vector<std::string>{".", "..", ".metadata.json", "A.txt", "b.txt", "c", "hid.txt", "sys.bin"}));
    ASSERT_EQ(entries.size(), 8u);
    EXPECT_TRUE(entries[2].attributes & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(entries[3].attributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(entries[4].size, 5u);
    EXPECT_FALSE(entries[4].attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(entries[5].attributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(entries[5].size, 0u);
    EXPECT_TRUE(entries[6].attributes & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(entries[7].attributes & FILE_ATTRIBUTE_SYSTEM);

    EXPECT_EQ(names(list(drive.path("W\\C\\*"))), (std::vector<std::string>{".", "..", "inner.txt"}));
    EXPECT_EQ(names(list(drive.path("w\\?.TXT"))), (std::vector<std::string>{"A.txt", "b.txt"}));
}

TEST(FindFiles, SocketsAreSystemEntries) {
    TempDrive drive;
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socket_path = drive.posix("s.sock");
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::vector<Entry> entries = list(drive.path("s.sock"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].attributes & FILE_ATTRIBUTE_SYSTEM);
    close(fd);
}

TEST(FindFiles, MissingFolderAndNoMatchAreDistinguished) {
    TempDrive drive;
    WIN32_FIND_DATAW data;
    EXPECT_EQ(FindFirstFileW(wide(drive.path("nothing\\*")).c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(FindFirstFileW(wide(drive.path("*.none")).c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    drive.write("f", "");
    EXPECT_EQ(names(list("T:\\*")), std::vector<std::string>{"f"}) << "no dot entries at a drive root";
}

TEST(Directories, CreateAndRemoveReportWindowsErrors) {
    TempDrive drive;
    auto create = [&](const char* name) { return CreateDirectoryW(wide(drive.path(name)).c_str(), nullptr); };
    auto remove = [&](const char* name) { return RemoveDirectoryW(wide(drive.path(name)).c_str()); };

    EXPECT_TRUE(create("d"));
    EXPECT_FALSE(create("D"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(create("x\\y"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    drive.write("d/f.txt", "");
    EXPECT_FALSE(remove("d"));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(remove("d\\f.txt"));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    EXPECT_FALSE(remove("gone"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    std::filesystem::remove(drive.posix("d/f.txt"));
    EXPECT_TRUE(remove("D"));
    EXPECT_FALSE(std::filesystem::exists(drive.posix("d")));
}

TEST(DeleteFile, FollowsTheReadOnlyAndSharingRules) {
    TempDrive drive;
    std::string ro = drive.write("ro.txt", "x");
    std::string open = drive.write("open.txt", "x");
    std::string shared = drive.write("shared.txt", "x");
    std::filesystem::create_directory(drive.posix("dir"));
    SetFileAttributesW(wide(ro).c_str(), FILE_ATTRIBUTE_READONLY);
    HANDLE holder = open_file(open, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    HANDLE lenient = open_file(shared, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);

    struct Case {
        std::string path;
        bool deleted;
        DWORD error;
    } cases[] = {
        {drive.path("missing.txt"), false, ERROR_FILE_NOT_FOUND},
        {drive.path("nodir\\missing.txt"), false, ERROR_PATH_NOT_FOUND},
        {ro, false, ERROR_ACCESS_DENIED},
        {drive.path("dir"), false, ERROR_ACCESS_DENIED},
        {open, false, ERROR_SHARING_VIOLATION},
        {shared, true, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(DeleteFileW(wide(c.path).c_str()) != FALSE, c.deleted) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
    CloseHandle(holder);
    CloseHandle(lenient);
    EXPECT_TRUE(DeleteFileW(wide(open).c_str()));
    SetFileAttributesW(wide(ro).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(DeleteFileW(wide(ro).c_str()));
}

TEST(MoveFile, ReplacesOnlyWhenAskedAndRenamesCase) {
    TempDrive drive;
    std::string a = drive.write("a.txt", "A");
    std::string b = drive.write("b.txt", "B");
    EXPECT_FALSE(MoveFileExW(wide(a).c_str(), wide(b).c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileExW(wide(a).c_str(), wide(b).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_FALSE(std::filesystem::exists(drive.posix("a.txt")));
    EXPECT_EQ(posix_content(drive.posix("b.txt")), "A");

    EXPECT_TRUE(MoveFileExW(wide(b).c_str(), wide(drive.path("B.TXT")).c_str(), 0));
    EXPECT_TRUE(std::filesystem::exists(drive.posix("B.TXT")));
    EXPECT_FALSE(std::filesystem::exists(drive.posix("b.txt")));

    EXPECT_FALSE(MoveFileExW(wide(drive.path("none")).c_str(), wide(drive.path("x")).c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(MoveFileExW(wide(drive.path("B.txt")).c_str(), wide(drive.path("no\\x")).c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(ReplaceFile, TheReplacementTakesThePlaceAndTheAttributesOfTheReplacedAndKeepsItsOwnPermissions) {
    TempDrive drive;
    std::string replaced = drive.write("model.uvk", "old");
    std::string replacement = drive.write("model.uvk.new", "new");
    ASSERT_EQ(chmod(drive.posix("model.uvk").c_str(), 0640), 0);
    ASSERT_EQ(chmod(drive.posix("model.uvk.new").c_str(), 0604), 0);
    ASSERT_TRUE(SetFileAttributesW(wide(replaced).c_str(), FILE_ATTRIBUTE_HIDDEN));

    EXPECT_TRUE(ReplaceFileW(wide(replaced).c_str(), wide(replacement).c_str(), nullptr, REPLACEFILE_WRITE_THROUGH,
                             nullptr, nullptr));
    EXPECT_EQ(posix_content(drive.posix("model.uvk")), "new");
    EXPECT_FALSE(std::filesystem::exists(drive.posix("model.uvk.new")));
    struct stat st;
    ASSERT_EQ(stat(drive.posix("model.uvk").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_TRUE(GetFileAttributesW(wide(replaced).c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

// Another process that may write the folder puts a file of its choosing where this process created one.
TEST(ReplaceFile, AFileCreatedAnewMovesOnlyWhileItsPathStillNamesIt) {
    TempDrive drive;
    const std::string replaced = drive.write("model.uvk", "old");
    ASSERT_EQ(chmod(drive.posix("model.uvk").c_str(), 0600), 0);
    drive.write("elsewhere/victim", "precious");
    ASSERT_EQ(chmod(drive.posix("elsewhere/victim").c_str(), 0644), 0);
    const std::string created = drive.path("model.uvk.tmp");
    const auto swaps = {
        +[](const std::string& path, const std::string& to) { return std::filesystem::create_hard_link(to, path); },
        +[](const std::string& path, const std::string& to) { return std::filesystem::create_symlink(to, path); },
    };
    for (const auto swap : swaps) {
        for (const bool replacing : {true, false}) {
            // Held open, so that no other file can take its identity.
            HANDLE file = open_file(created, GENERIC_WRITE, FILE_SHARE_DELETE, CREATE_NEW);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            std::filesystem::remove(drive.posix("model.uvk.tmp"));
            swap(drive.posix("model.uvk.tmp"), drive.posix("elsewhere/victim"));

            EXPECT_FALSE(replacing ? ReplaceFileW(wide(replaced).c_str(), wide(created).c_str(), nullptr, 0, nullptr,
                                                  nullptr)
                                   : MoveFileExW(wide(created).c_str(), wide(drive.path("new.uvk")).c_str(), 0));
            EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
            EXPECT_FALSE(SetFileAttributesW(wide(created).c_str(), FILE_ATTRIBUTE_READONLY));
            EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
            EXPECT_EQ(posix_content(drive.posix("model.uvk")), "old");
            EXPECT_FALSE(std::filesystem::exists(drive.posix("new.uvk")));
            EXPECT_TRUE(DeleteFileW(wide(created).c_str()));
            CloseHandle(file);
        }
    }
    struct stat st;
    ASSERT_EQ(stat(drive.posix("elsewhere/victim").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(posix_content(drive.posix("elsewhere/victim")), "precious");

    // Once deleted through the stand-in, a file of that name is anyone's again.
    drive.write("model.uvk.tmp", "theirs");
    EXPECT_TRUE(MoveFileExW(wide(created).c_str(), wide(drive.path("new.uvk")).c_str(), 0));
    EXPECT_EQ(posix_content(drive.posix("new.uvk")), "theirs");
}

// Another process that may write the folder moves away the file this process created and puts its own under a
// name that differs only in case: every call that would find the created file fails as for a missing file.
TEST(CreatedFiles, AreFoundByTheirExactNameOnly) {
    TempDrive drive;
    const std::string replaced = drive.write("model.uvk", "old");
    const std::string created = drive.path("model.uvk.tmp");
    const struct {
        const char* call;
        std::function<BOOL()> run;
    } calls[] = {
        {"DeleteFile", [&] { return DeleteFileW(wide(created).c_str()); }},
        {"MoveFileEx",
         [&] { return MoveFileExW(wide(created).c_str(), wide(drive.path("new.uvk")).c_str(), 0); }},
        {"ReplaceFile",
         [&] { return ReplaceFileW(wide(replaced).c_str(), wide(created).c_str(), nullptr, 0, nullptr, nullptr); }},
        {"SetFileAttributes", [&] { return SetFileAttributesW(wide(created).c_str(), FILE_ATTRIBUTE_READONLY); }},
        {"GetFileAttributes",
         [&] { return BOOL{GetFileAttributesW(wide(created).c_str()) != INVALID_FILE_ATTRIBUTES}; }},
    };
    for (const auto& [call, run] : calls) {
        HANDLE file = open_file(created, GENERIC_WRITE, 0, CREATE_NEW);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << call;
        CloseHandle(file);
        std::filesystem::rename(drive.posix("model.uvk.tmp"), drive.posix("moved"));
        drive.write("MODEL.UVK.TMP", "theirs");
        ASSERT_EQ(chmod(drive.posix("MODEL.UVK.TMP").c_str(), 0644), 0);

        EXPECT_FALSE(run()) << call;
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << call;
        EXPECT_EQ(posix_content(drive.posix("MODEL.UVK.TMP")), "theirs") << call;
        EXPECT_EQ(win32stub::testing::permissions_of(drive.posix("MODEL.UVK.TMP")), 0644u) << call;
        EXPECT_EQ(posix_content(drive.posix("model.uvk")), "old") << call;
        EXPECT_FALSE(std::filesystem::exists(drive.posix("new.uvk"))) << call;
        // Not even a second call takes the variant for it.
        EXPECT_FALSE(DeleteFileW(wide(created).c_str())) << call;
        EXPECT_TRUE(std::filesystem::exists(drive.posix("MODEL.UVK.TMP"))) << call;
        std::filesystem::remove(drive.posix("MODEL.UVK.TMP"));
        std::filesystem::remove(drive.posix("moved"));
    }
}

TEST(ReplaceFile, RefusesWhatItCannotReplace) {
    TempDrive drive;
    std::string replacement = drive.write("new", "new");
    std::string file = drive.write("file", "old");
    std::filesystem::create_directory(drive.posix("folder"));
    std::filesystem::create_symlink(drive.posix("file"), drive.posix("link"));
    std::string read_only = drive.write("ro", "old");
    SetFileAttributesW(wide(read_only).c_str(), FILE_ATTRIBUTE_READONLY);
    HANDLE holder = open_file(file, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);

    const std::tuple<std::string, const char*, DWORD> cases[] = {
        {drive.path("none"), nullptr, ERROR_FILE_NOT_FOUND},
        {drive.path("folder"), nullptr, ERROR_ACCESS_DENIED},
        {drive.path("link"), nullptr, ERROR_ACCESS_DENIED},
        {read_only, nullptr, ERROR_ACCESS_DENIED},
        {file, nullptr, ERROR_SHARING_VIOLATION},
        {file, "backup", ERROR_INVALID_PARAMETER},
    };
    for (const auto& [replaced, backup, error] : cases) {
        const std::u16string wide_backup = backup ? wide(drive.path(backup)) : u"";
        EXPECT_FALSE(ReplaceFileW(wide(replaced).c_str(), wide(replacement).c_str(),
                                  backup ? wide_backup.c_str() : nullptr, 0, nullptr, nullptr))
            << replaced;
        EXPECT_EQ(GetLastError(), error) << replaced;
    }
    CloseHandle(holder);
    EXPECT_EQ(posix_content(drive.posix("new")), "new");
    EXPECT_EQ(posix_content(drive.posix("file")), "old");
    EXPECT_TRUE(std::filesystem::is_symlink(drive.posix("link")));
    SetFileAttributesW(wide(read_only).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(FinalPath, NamesTheFileItselfThroughLinksAndAfterARename) {
    TempDrive drive;
    drive.write("real/model.uvk", "x");
    std::filesystem::create_directory(drive.posix("links"));
    std::filesystem::create_symlink(drive.posix("real/model.uvk"), drive.posix("links/model.uvk"));
    HANDLE file = open_file(drive.path("links\\MODEL.uvk"), 0, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);

    WCHAR buffer[MAX_PATH];
    const std::string expected = "\\\\?\\" + drive.path("real\\model.uvk");
    EXPECT_EQ(GetFinalPathNameByHandleW(file, buffer, MAX_PATH, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS),
              expected.size());
    EXPECT_EQ(narrow(buffer), expected);
    EXPECT_EQ(GetFinalPathNameByHandleW(file, buffer, static_cast<DWORD>(expected.size()), 0), expected.size() + 1);
    EXPECT_EQ(GetFinalPathNameByHandleW(file, buffer, MAX_PATH, 0x8), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    std::filesystem::rename(drive.posix("real/model.uvk"), drive.posix("real/moved.uvk"));
    EXPECT_GT(GetFinalPathNameByHandleW(file, buffer, MAX_PATH, 0), 0u);
    EXPECT_EQ(narrow(buffer), "\\\\?\\" + drive.path("real\\moved.uvk"));
    CloseHandle(file);
    EXPECT_EQ(GetFinalPathNameByHandleW(INVALID_HANDLE_VALUE, buffer, MAX_PATH, 0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// The last name such a file had is marked as deleted, and a file of that name may be anyone's.
TEST(FinalPath, AFileNoNameLeadsToHasNone) {
    using win32stub::testing::FileStep;
    const struct {
        const char* what;
        std::function<void(const TempDrive&)> change;
    } cases[] = {
        {"replaced", [](const TempDrive& d) { std::filesystem::rename(d.posix("other"), d.posix("model.uvk")); }},
        {"deleted", [](const TempDrive& d) { std::filesystem::remove(d.posix("model.uvk")); }},
        {"deleted beside a file named as deleted",
         [](const TempDrive& d) {
             std::filesystem::remove(d.posix("model.uvk"));
             d.write("model.uvk (deleted)", "theirs");
         }},
    };
    for (const auto& [what, change] : cases) {
        TempDrive drive;
        drive.write("model.uvk", "x");
        drive.write("other", "y");
        HANDLE file = open_file(drive.path("model.uvk"), 0, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << what;
        std::string seen;
        win32stub::testing::before_next(FileStep::resolve, [&](const std::string& posix) {
            seen = posix;
            change(drive);
            return DWORD{ERROR_SUCCESS};
        });
        WCHAR buffer[MAX_PATH];
        EXPECT_EQ(GetFinalPathNameByHandleW(file, buffer, MAX_PATH, 0), 0u) << what;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << what;
        EXPECT_EQ(seen, drive.posix("model.uvk")) << what;
        CloseHandle(file);
    }
}

TEST(Attributes, StandardInformationOfFilesAndFolders) {
    TempDrive drive;
    std::string file = drive.write("f.txt", "hello");
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(wide(file).c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_FALSE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    std::filesystem::file_time_type written = std::filesystem::last_write_time(drive.posix("f.txt"));
    auto unix_seconds = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::file_clock::to_sys(written).time_since_epoch())
                            .count();
    unsigned long long ticks =
        (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    EXPECT_EQ(static_cast<long long>(ticks / 10000000ULL) - 11644473600LL, unix_seconds);

    ASSERT_TRUE(GetFileAttributesExW(wide(drive.path("")).c_str(), GetFileExInfoStandard, &data));
    EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(data.nFileSizeLow, 0u);

    EXPECT_FALSE(GetFileAttributesExW(wide(drive.path("none")).c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(wide(drive.path("none")).c_str()), INVALID_FILE_ATTRIBUTES);
}
