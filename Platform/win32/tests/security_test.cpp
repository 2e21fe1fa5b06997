#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tuple>

#include "file_test_support.h"
#include "win32/testing/files.h"

using win32stub::testing::permissions_of;
using win32stub::testing::TempDrive;
using win32stub::testing::Umask;

namespace {

HANDLE create_with(const std::string& path, const char16_t* text) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &descriptor, nullptr))
        return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, &security, CREATE_NEW, 0, nullptr);
    LocalFree(descriptor);
    return file;
}

}  // namespace

TEST(Security, ANewFileGetsThePermissionsItsDaclGivesWhateverTheUmask) {
    TempDrive drive;
    const std::tuple<const char16_t*, mode_t, mode_t> cases[] = {
        {u"D:P(A;;FRFW;;;OW)", 0, 0600},
        {u"D:P(A;;FRFW;;;OW)", 077, 0600},
        {u"D:P(A;;FA;;;OW)(A;;FR;;;WD)", 022, 0744},
        {u"D:P", 0, 0},
        {u"D:", 027, 0640},  // unprotected: what the folder gives any new file
        {u"D:(A;;FX;;;OW)", 027, 0740},
    };
    int n = 0;
    for (const auto& [text, mask, expected] : cases) {
        const std::string name = "f" + std::to_string(n++);
        Umask umask(mask);
        HANDLE file = create_with(drive.path(name), text);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
        EXPECT_EQ(permissions_of(drive.posix(name)), expected) << name;
        CloseHandle(file);
    }
}

TEST(Security, TextsOutsideTheSubsetAreRefused) {
    for (const char16_t* text : {u"", u"O:OWD:P", u"D:X", u"D:P(D;;FA;;;OW)", u"D:P(A;;GA;;;OW)", u"D:P(A;;FA;;;BA)",
                                 u"D:P(A;OI;FA;;;OW)", u"D:P(A;;FA;;;OW", u"D:P(A;;F;;;OW)"}) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &descriptor, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(descriptor, nullptr);
    }
}

// The handle decides which file takes the security, whatever the path names by then.
TEST(Security, OwnerGroupAndPermissionsOfAFileGoToTheOpenFileThroughItsHandle) {
    TempDrive drive;
    const std::string source = drive.write("source", "s");
    ASSERT_EQ(chmod(drive.posix("source").c_str(), 02640), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(drive.posix("source").c_str(), 4321, 8765), 0);
    }
    drive.write("victim", "v");
    ASSERT_EQ(chmod(drive.posix("victim").c_str(), 0604), 0);
    HANDLE file = create_with(drive.path("created"), u"D:P(A;;FRFW;;;OW)");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::filesystem::rename(drive.posix("created"), drive.posix("moved"));
    std::filesystem::create_symlink(drive.posix("victim"), drive.posix("created"));

    PSID owner = nullptr, group = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(wide(source).c_str(), SE_FILE_OBJECT,
                                    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                    &owner, &group, &dacl, nullptr, &descriptor),
              ERROR_SUCCESS);
    const SECURITY_INFORMATION all = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                     DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
    EXPECT_EQ(SetSecurityInfo(file, SE_FILE_OBJECT, all, owner, group, dacl, nullptr), ERROR_SUCCESS);
    // Owner and group where they go, not the permissions.
    EXPECT_EQ(SetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, group, nullptr, nullptr, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr),
              ERROR_INVALID_PARAMETER);
    LocalFree(descriptor);
    EXPECT_EQ(SetSecurityInfo(INVALID_HANDLE_VALUE, SE_FILE_OBJECT, all, nullptr, nullptr, nullptr, nullptr),
              ERROR_INVALID_HANDLE);
    CloseHandle(file);

    struct stat st;
    ASSERT_EQ(stat(drive.posix("moved").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 02640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 8765u);
    }
    ASSERT_EQ(stat(drive.posix("victim").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(st.st_uid, geteuid());
}

// What a handle was opened on keeps its security, whatever its path leads to by the time it is read.
TEST(Security, SecurityReadThroughAHandleIsThatOfTheOpenFile) {
    TempDrive drive;
    drive.write("found", "f");
    ASSERT_EQ(chmod(drive.posix("found").c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(drive.posix("found").c_str(), 4321, 8765), 0);
    }
    drive.write("other", "o");
    ASSERT_EQ(chmod(drive.posix("other").c_str(), 04755), 0);
    const SECURITY_INFORMATION all = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                     DACL_SECURITY_INFORMATION;
    const std::tuple<DWORD, DWORD> accesses[] = {{READ_CONTROL, ERROR_SUCCESS},
                                                 {GENERIC_READ, ERROR_SUCCESS},
                                                 {0, ERROR_ACCESS_DENIED}};
    for (const auto& [access, expected] : accesses) {
        HANDLE found = CreateFileW(wide(drive.path("found")).c_str(), access,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                   nullptr);
        ASSERT_NE(found, INVALID_HANDLE_VALUE) << access;
        std::filesystem::rename(drive.posix("found"), drive.posix("kept"));
        std::filesystem::create_symlink(drive.posix("other"), drive.posix("found"));

        PSID owner = nullptr, group = nullptr;
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_EQ(GetSecurityInfo(found, SE_FILE_OBJECT, all, &owner, &group, &dacl, nullptr, &descriptor), expected)
            << access;
        if (expected == ERROR_SUCCESS) {
            HANDLE copy = create_with(drive.path("copy"), u"D:P(A;;FRFW;;;OW)");
            ASSERT_NE(copy, INVALID_HANDLE_VALUE);
            EXPECT_EQ(SetSecurityInfo(copy, SE_FILE_OBJECT, all | PROTECTED_DACL_SECURITY_INFORMATION, owner, group,
                                      dacl, nullptr),
                      ERROR_SUCCESS);
            CloseHandle(copy);
            struct stat st;
            ASSERT_EQ(stat(drive.posix("copy").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0640u) << access;
            if (root) {
                EXPECT_EQ(st.st_uid, 4321u) << access;
                EXPECT_EQ(st.st_gid, 8765u) << access;
            }
            std::filesystem::remove(drive.posix("copy"));
        }
        LocalFree(descriptor);
        CloseHandle(found);
        std::filesystem::remove(drive.posix("found"));
        std::filesystem::rename(drive.posix("kept"), drive.posix("found"));
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_EQ(GetSecurityInfo(INVALID_HANDLE_VALUE, SE_FILE_OBJECT, all, nullptr, nullptr, nullptr, nullptr,
                              &descriptor),
              ERROR_INVALID_HANDLE);
}

TEST(Security, AnUnprotectedEmptyDaclGivesWhatANewFileOfTheFolderGets) {
    TempDrive drive;
    Umask umask(027);
    HANDLE file = create_with(drive.path("f"), u"D:P(A;;FRFW;;;OW)");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ACL empty;
    ASSERT_TRUE(InitializeAcl(&empty, sizeof empty, ACL_REVISION));
    EXPECT_EQ(SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &empty, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(permissions_of(drive.posix("f")), 0640u);
    EXPECT_EQ(SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &empty, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(permissions_of(drive.posix("f")), 0u);
    CloseHandle(file);
    EXPECT_FALSE(InitializeAcl(&empty, sizeof empty - 1, ACL_REVISION));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(Security, NamedSecurityOfAMissingFileIsItsError) {
    TempDrive drive;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_EQ(GetNamedSecurityInfoW(wide(drive.path("none")).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, nullptr, nullptr, &descriptor),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetNamedSecurityInfoW(wide(drive.path("no\\none")).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, nullptr, nullptr, &descriptor),
              ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(descriptor, nullptr);
}
