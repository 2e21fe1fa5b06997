#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <thread>
#include <vector>

#include "file_test_support.h"
#include "win32/stream_writes.h"
#include "win32/testing/files.h"

using win32stub::testing::TempDrive;

TEST(CreateFile, DispositionsGiveTheWindowsResults) {
    struct Case {
        DWORD disposition;
        bool exists;
        bool opens;
        DWORD error;
        const char* content_after;  // null: no file
    } cases[] = {
        {CREATE_NEW, false, true, 0, ""},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_ALWAYS, false, true, 0, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {OPEN_EXISTING, true, true, 0, "old"},
        {OPEN_ALWAYS, false, true, 0, ""},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {TRUNCATE_EXISTING, true, true, 0, ""},
    };
    for (const Case& c : cases) {
        TempDrive drive;
        if (c.exists)
            drive.write("f.txt", "old");
        SetLastError(12345);
        HANDLE file = open_file(drive.path("f.txt"), GENERIC_WRITE, 0, c.disposition);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens) << c.disposition << " " << c.exists;
        EXPECT_EQ(GetLastError(), c.error) << c.disposition << " " << c.exists;
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        bool exists = std::filesystem::exists(drive.posix("f.txt"));
        EXPECT_EQ(exists, c.content_after != nullptr) << c.disposition << " " << c.exists;
        if (exists && c.content_after) {
            EXPECT_EQ(posix_content(drive.posix("f.txt")), c.content_after) << c.disposition << " " << c.exists;
        }
    }
}

TEST(CreateFile, ANewFileIsNeverCreatedThroughALink) {
    TempDrive drive;
    drive.write("target", "kept");
    std::filesystem::create_symlink(drive.posix("target"), drive.posix("to_file"));
    std::filesystem::create_symlink(drive.posix("nowhere"), drive.posix("dangling"));
    for (const char* link : {"to_file", "dangling"}) {
        EXPECT_EQ(open_file(drive.path(link), GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE) << link;
        EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS) << link;
    }
    EXPECT_EQ(posix_content(drive.posix("target")), "kept");
    EXPECT_FALSE(std::filesystem::exists(drive.posix("nowhere")));
}

TEST(CreateFile, MissingFolderFolderAndReadOnlyFileAreRefused) {
    TempDrive drive;
    std::filesystem::create_directory(drive.posix("dir"));
    drive.write("ro.txt", "x");
    ASSERT_TRUE(SetFileAttributesW(wide(drive.path("ro.txt")).c_str(), FILE_ATTRIBUTE_READONLY));

    struct Case {
        const char* name;
        DWORD access;
        DWORD disposition;
        DWORD error;
    } cases[] = {
        {"nodir\\f.txt", GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"nodir\\f.txt", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"ro.txt\\f.txt", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"dir", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"ro.txt", GENERIC_WRITE, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"ro.txt", GENERIC_WRITE, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
        {"ro.txt", GENERIC_READ, OPEN_EXISTING, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        HANDLE file = open_file(drive.path(c.name), c.access, FILE_SHARE_READ, c.disposition);
        EXPECT_EQ(file == INVALID_HANDLE_VALUE, c.error != ERROR_SUCCESS) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
    EXPECT_EQ(posix_content(drive.posix("ro.txt")), "x");
}

TEST(CreateFile, ShareModesOfOpenHandlesAreEnforced) {
    struct Case {
        DWORD first_access, first_share, second_access, second_share;
        bool second_opens;
    } cases[] = {
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},
        {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},  // second must share writing
        {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ, false},
        {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
    };
    for (const Case& c : cases) {
        TempDrive drive;
        std::string path = drive.write("f.txt", "data");
        HANDLE first = open_file(path, c.first_access, c.first_share, OPEN_EXISTING);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        HANDLE second = open_file(path, c.second_access, c.second_share, OPEN_EXISTING);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.second_opens) << &c - cases;
        if (second != INVALID_HANDLE_VALUE)
            CloseHandle(second);
        else
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        CloseHandle(first);
        HANDLE again = open_file(path, c.second_access, c.second_share, OPEN_EXISTING);
        EXPECT_NE(again, INVALID_HANDLE_VALUE) << "closing frees the file";
        CloseHandle(again);
    }
}

TEST(CreateFile, ExclusiveDeleteOnCloseFileLocksUntilClosed) {
    TempDrive drive;
    std::string lock = drive.path("app.lock");
    const DWORD flags = FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE;
    HANDLE first = open_file(lock, GENERIC_WRITE, 0, CREATE_ALWAYS, flags);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(open_file(lock, GENERIC_WRITE, 0, CREATE_ALWAYS, flags), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(DeleteFileW(wide(lock).c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(std::filesystem::exists(drive.posix("app.lock")));
    CloseHandle(first);
    EXPECT_FALSE(std::filesystem::exists(drive.posix("app.lock")));

    drive.write("app.lock", "leftover");
    HANDLE replaced = open_file(lock, GENERIC_WRITE, 0, CREATE_ALWAYS, flags);
    ASSERT_NE(replaced, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(replaced);
}

TEST(ReadWrite, PointerSizeAndEndOfFile) {
    TempDrive drive;
    HANDLE file = open_file(drive.path("f.bin"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(file, "0123456789", 10, &done, nullptr));
    EXPECT_EQ(done, 10u);

    LARGE_INTEGER size{}, position{}, move{};
    ASSERT_TRUE(GetFileSizeEx(file, &size));
    EXPECT_EQ(size.QuadPart, 10);
    move.QuadPart = 4;
    ASSERT_TRUE(SetFilePointerEx(file, move, &position, FILE_BEGIN));
    char text[16] = {};
    ASSERT_TRUE(ReadFile(file, text, 3, &done, nullptr));
    EXPECT_EQ(std::string(text, done), "456");
    move.QuadPart = -2;
    ASSERT_TRUE(SetFilePointerEx(file, move, &position, FILE_END));
    EXPECT_EQ(position.QuadPart, 8);
    ASSERT_TRUE(ReadFile(file, text, 16, &done, nullptr));
    EXPECT_EQ(std::string(text, done), "89");
    ASSERT_TRUE(ReadFile(file, text, 16, &done, nullptr));
    EXPECT_EQ(done, 0u) << "a read at the end succeeds with nothing";

    move.QuadPart = -20;
    EXPECT_FALSE(SetFilePointerEx(file, move, &position, FILE_CURRENT));
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    move.QuadPart = 100;
    EXPECT_TRUE(SetFilePointerEx(file, move, &position, FILE_BEGIN)) << "past the end is allowed";

    move.QuadPart = 5;
    ASSERT_TRUE(SetFilePointerEx(file, move, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file));
    CloseHandle(file);
    EXPECT_EQ(posix_content(drive.posix("f.bin")), "01234");
}

TEST(ReadWrite, AccessRightsAndHandlesAreChecked) {
    TempDrive drive;
    std::string path = drive.write("f.txt", "abc");
    HANDLE reader = open_file(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    DWORD done = 7;
    EXPECT_FALSE(WriteFile(reader, "x", 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(done, 0u);
    EXPECT_FALSE(SetEndOfFile(reader));
    CloseHandle(reader);

    HANDLE writer = open_file(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    char c;
    EXPECT_FALSE(ReadFile(writer, &c, 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(writer);

    EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, &c, 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ReadWrite, FileTypeTellsRegularFilesFromDevices) {
    TempDrive drive;
    std::filesystem::create_symlink("/dev/zero", drive.posix("zero"));
    ASSERT_EQ(mkfifo(drive.posix("pipe").c_str(), 0600), 0);
    const std::pair<std::string, DWORD> cases[] = {
        {drive.write("f.txt", "abc"), FILE_TYPE_DISK},
        {drive.path("zero"), FILE_TYPE_CHAR},
        {drive.path("pipe"), FILE_TYPE_PIPE},  // opened without waiting for a writer
    };
    for (const auto& [path, type] : cases) {
        HANDLE file = open_file(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
        SetLastError(ERROR_ACCESS_DENIED);
        EXPECT_EQ(GetFileType(file), type) << path;
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << path;
        CloseHandle(file);
    }
    EXPECT_EQ(GetFileType(INVALID_HANDLE_VALUE), FILE_TYPE_UNKNOWN);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

namespace {

// The body runs in a child process with the default handling of every signal, so that a write that raises one ends
// the child, not the tests. Its result is the child's exit status.
int run_in_child(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        std::signal(SIGXFSZ, SIG_DFL);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// Windows has neither signal: the write fails with the system's error and the process carries on.
TEST(ReadWrite, AWriteCutShortByAFileSizeLimitOrAPipeWithoutReaderFailsWithoutASignal) {
    TempDrive drive;
    ASSERT_EQ(mkfifo(drive.posix("pipe").c_str(), 0600), 0);
    const std::string bytes(4000, 'x');
    const struct {
        const char* what;
        std::function<HANDLE()> open;
        DWORD error;
        DWORD written;
    } cases[] = {
        {"file-size limit",
         [&] {
             const rlimit limit{1000, RLIM_INFINITY};
             setrlimit(RLIMIT_FSIZE, &limit);
             return open_file(drive.path("f"), GENERIC_WRITE, 0, CREATE_ALWAYS);
         },
         ERROR_FILE_TOO_LARGE, 1000},
        {"pipe without reader",
         [&] {
             const int reader = open(drive.posix("pipe").c_str(), O_RDONLY | O_NONBLOCK);
             HANDLE file = open_file(drive.path("pipe"), GENERIC_WRITE, 0, OPEN_EXISTING);
             close(reader);
             return file;
         },
         ERROR_NO_DATA, 0},
    };
    for (const auto& [what, open, error, expected] : cases) {
        const int status = run_in_child([&] {
            HANDLE file = open();
            if (file == INVALID_HANDLE_VALUE)
                return 10;
            DWORD written = 12345;
            if (WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) || GetLastError() != error ||
                written != expected)
                return 11;
            sigset_t blocked, pending;
            sigprocmask(SIG_BLOCK, nullptr, &blocked);
            sigpending(&pending);
            if (sigismember(&blocked, SIGPIPE) || sigismember(&blocked, SIGXFSZ) || sigismember(&pending, SIGPIPE) ||
                sigismember(&pending, SIGXFSZ))
                return 12;
            return CloseHandle(file) ? 0 : 13;
        });
        EXPECT_EQ(status, 0) << what << " (above 128: ended by that signal)";
    }
    EXPECT_EQ(posix_content(drive.posix("f")), bytes.substr(0, 1000));
}

// Devices and pipes keep no time of their last write; the stand-in counts what went to each.
TEST(ReadWrite, WritesToDevicesAndPipesAreCounted) {
    TempDrive drive;
    std::filesystem::create_symlink("/dev/null", drive.posix("null"));
    std::filesystem::create_symlink("/dev/full", drive.posix("full"));
    auto counts = [&](const char* name) { return win32stub::stream_writes(wide(drive.path(name)).c_str()); };
    auto write_to = [&](const char* name, int times) {
        HANDLE file = open_file(drive.path(name), GENERIC_WRITE, FILE_SHARE_WRITE, OPEN_EXISTING);
        EXPECT_NE(file, INVALID_HANDLE_VALUE) << name;
        DWORD written = 0;
        for (int i = 0; i < times; ++i)
            WriteFile(file, "abc", 3, &written, nullptr);
        CloseHandle(file);
    };
    const win32stub::StreamWrites null = counts("NULL"), full = counts("full");
    EXPECT_TRUE(null.stream);
    EXPECT_TRUE(full.stream);
    write_to("null", 2);
    write_to("full", 1);
    EXPECT_EQ(counts("null").whole, null.whole + 2);
    EXPECT_EQ(counts("null").failed, null.failed);
    EXPECT_EQ(counts("full").whole, full.whole);
    EXPECT_EQ(counts("full").failed, full.failed + 1);

    drive.write("file", "");
    write_to("file", 1);
    for (const char* other : {"file", "missing"}) {
        const win32stub::StreamWrites none = counts(other);
        EXPECT_FALSE(none.stream) << other;
        EXPECT_EQ(none.whole + none.failed, 0u) << other;
    }
}

TEST(ReadWrite, LimitedReadIsShortWithoutAnError) {
    TempDrive drive;
    HANDLE file = open_file(drive.write("f.txt", "abcdef"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    char text[8];
    DWORD done = 0;
    win32stub::testing::limit_next_read(2);
    EXPECT_TRUE(ReadFile(file, text, 6, &done, nullptr));
    EXPECT_EQ(done, 2u);
    EXPECT_TRUE(ReadFile(file, text, 6, &done, nullptr));
    EXPECT_EQ(done, 4u) << "the limit holds for one call";
    CloseHandle(file);
}

TEST(Overlapped, PositionalReadsCompleteAndReportThroughTheRecord) {
    TempDrive drive;
    std::string content(10000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    std::string path = drive.write("archive.bin", content);
    HANDLE file = open_file(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED | FILE_FLAG_RANDOM_ACCESS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);

    char c;
    DWORD done = 0;
    EXPECT_FALSE(ReadFile(file, &c, 1, &done, nullptr)) << "an overlapped handle needs a record";

    std::vector<std::thread> readers;
    std::vector<std::string> got(4);
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            OVERLAPPED record{};
            record.Offset = 1000 * t + 3;
            record.hEvent = event;
            std::string buffer(500, '\0');
            ReadFile(file, buffer.data(), 500, nullptr, &record);
            DWORD transferred = 0;
            if (GetOverlappedResult(file, &record, &transferred, TRUE))
                got[t] = buffer.substr(0, transferred);
            CloseHandle(event);
        });
    for (auto& r : readers)
        r.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(got[t], content.substr(1000 * t + 3, 500));

    OVERLAPPED tail{};
    tail.Offset = 9990;
    char buffer[100];
    ReadFile(file, buffer, 100, nullptr, &tail);
    ASSERT_TRUE(GetOverlappedResult(file, &tail, &done, TRUE));
    EXPECT_EQ(done, 10u);

    OVERLAPPED beyond{};
    beyond.Offset = 20000;
    EXPECT_FALSE(ReadFile(file, buffer, 100, nullptr, &beyond));
    EXPECT_FALSE(GetOverlappedResult(file, &beyond, &done, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_HANDLE_EOF);
    EXPECT_EQ(done, 0u);
    CloseHandle(file);
}

// A file system may report a failed write only at the flush or the close (a quota, a full disk, a network share).
TEST(FlushAndClose, ReportTheErrorsTheSystemReportsThere) {
    using win32stub::testing::FileStep;
    TempDrive drive;
    HANDLE reader = open_file(drive.write("read", "r"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    HANDLE file = open_file(drive.path("f"), GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
    EXPECT_TRUE(FlushFileBuffers(file));
    EXPECT_FALSE(FlushFileBuffers(reader));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    std::string seen;
    win32stub::testing::before_next(FileStep::flush, [&](const std::string& posix) {
        seen = posix;
        return ERROR_DISK_FULL;
    });
    EXPECT_FALSE(FlushFileBuffers(file));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(seen, drive.posix("f"));
    EXPECT_TRUE(FlushFileBuffers(file));  // once only

    // A file only read has nothing to fail on: the action waits for a written one.
    win32stub::testing::before_next(FileStep::close, [](const std::string&) { return DWORD{ERROR_WRITE_FAULT}; });
    EXPECT_TRUE(CloseHandle(reader));
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
    // Closed all the same: the file is free for a handle that shares nothing.
    HANDLE again = open_file(drive.path("f"), GENERIC_WRITE, 0, OPEN_EXISTING);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(again));
    EXPECT_EQ(posix_content(drive.posix("f")), "abc");
}
