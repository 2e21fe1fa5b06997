// Saving a model end to end: through the installed writer and the file layer to a drive-form path.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "file_replace.h"
#include "win32/errors.h"
#include "win32/testing/files.h"
#include "writer_fixture.h"

namespace {

using win32stub::testing::FileStep;
using win32stub::testing::permissions_of;
using win32stub::testing::TempDrive;
using win32stub::testing::Umask;

std::string saveError(const model::RootNode& root, const std::string& path, std::uint16_t version) {
    try {
        root.save(path.c_str(), version);
    } catch (const kx::ExtException& e) {
        return e.what();
    }
    return "";
}

std::vector<std::string> folderEntries(const std::string& posixFolder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(posixFolder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Saves in a child process with the default handling of every signal, after `prepare`; the child's exit status: 0
// when the save failed there with `expectedError`, above 128 when a signal ended it.
int saveFailureInChild(const model::RootNode& root, const std::string& path, const std::string& expectedError,
                       const std::function<bool()>& prepare) {
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        std::signal(SIGXFSZ, SIG_DFL);
        if (!prepare())
            _exit(2);
        _exit(saveError(root, path, 10) == expectedError ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string posixContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Temporary names drawn from a counter, so a test knows the names the next save will try.
class CountedTemporaryNames {
public:
    explicit CountedTemporaryNames(std::uint64_t first) : previous_(model::testing::setTemporaryNameSource(&draw)) {
        next = first;
    }
    ~CountedTemporaryNames() { model::testing::setTemporaryNameSource(previous_); }
    static std::string name(const std::string& target, std::uint64_t number) {
        char part[17];
        std::snprintf(part, sizeof part, "%016llx", static_cast<unsigned long long>(number));
        return target + "." + part + ".tmp";
    }
    static inline std::uint64_t step = 1;

private:
    static std::uint64_t draw() { return std::exchange(next, next + step); }
    static inline std::uint64_t next = 0;
    model::testing::TemporaryNameSource previous_;
};

TEST(RootSave, WritesTheWholeFileToADrivePath) {
    TempDrive drive;
    test::ModelFixture m;
    m.addRenderNode("hull", test::makeMaterial());
    m.root->save(drive.path("Tank.uvk").c_str(), 10);

    const std::vector<std::uint8_t> bytes = uvk_test::loadBytes(drive.posix("Tank.uvk"));
    EXPECT_EQ(bytes, test::writeModel(*m.root));
    EXPECT_EQ(uvk_test::readFile(bytes).group("RENDER_NODES")->nodes[0].name, "hull");

    // Saving again replaces the file rather than appending to it.
    m.root->renderNodes.clear();
    m.root->save(drive.path("Tank.uvk").c_str(), 10);
    EXPECT_FALSE(uvk_test::readFile(uvk_test::loadBytes(drive.posix("Tank.uvk"))).group("RENDER_NODES"));
}

TEST(RootSave, FailuresLeaveNoFile) {
    TempDrive drive;
    test::ModelFixture m;
    EXPECT_EQ(saveError(*m.root, drive.path("a.uvk"), 11), "Unsupported version 11");
    EXPECT_FALSE(std::filesystem::exists(drive.posix("a.uvk")));

    const std::string unwritable = drive.path("missing\\a.uvk");
    EXPECT_EQ(saveError(*m.root, unwritable, 10), "Can't write to file " + unwritable);
    EXPECT_FALSE(std::filesystem::exists(drive.posix("missing")));

    auto connector = test::make<model::Connector>();  // no control node: the writer fails
    m.root->connectors.push_back(connector);
    EXPECT_THROW(m.root->save(drive.path("a.uvk").c_str(), 10), std::out_of_range);
    EXPECT_FALSE(std::filesystem::exists(drive.posix("a.uvk")));
}

TEST(RootSave, AWriteThatFailsPartWayKeepsTheEarlierFileAndLeavesNoOther) {
    TempDrive drive;
    test::ModelFixture m;
    m.addRenderNode("hull", test::makeMaterial());
    const std::string path = drive.path("Tank.uvk");
    m.root->save(path.c_str(), 10);
    const std::vector<std::uint8_t> earlier = uvk_test::loadBytes(drive.posix("Tank.uvk"));

    for (int i = 0; i < 200; ++i)
        m.addRenderNode((std::string(500, 'n') + std::to_string(i)).c_str(), test::makeMaterial());
    const std::size_t newSize = test::writeModel(*m.root).size();
    ASSERT_GT(newSize, 4 * earlier.size());
    // As on a full disk; the limit's signal does not end the process.
    EXPECT_EQ(saveFailureInChild(*m.root, path, "Can't write to file " + path,
                                 [&] {
                                     const rlimit limit{newSize / 2, newSize / 2};
                                     return setrlimit(RLIMIT_FSIZE, &limit) == 0;
                                 }),
              0);

    EXPECT_EQ(uvk_test::loadBytes(drive.posix("Tank.uvk")), earlier);
    EXPECT_EQ(folderEntries(drive.posix("")), std::vector<std::string>{"Tank.uvk"});

    // Without the limit the same save replaces the file whole.
    m.root->save(path.c_str(), 10);
    EXPECT_EQ(uvk_test::loadBytes(drive.posix("Tank.uvk")), test::writeModel(*m.root));
    EXPECT_EQ(folderEntries(drive.posix("")), std::vector<std::string>{"Tank.uvk"});
}

TEST(RootSave, AnUnreplaceableTargetStaysAsItWasAndLeavesNoOtherFile) {
    TempDrive drive;
    test::ModelFixture m;
    drive.write("Folder.uvk/inside", "x");
    const std::string path = drive.path("Folder.uvk");
    EXPECT_EQ(saveError(*m.root, path, 10), "Can't write to file " + path);
    EXPECT_EQ(folderEntries(drive.posix("")), std::vector<std::string>{"Folder.uvk"});
}

TEST(RootSave, LinksPlantedAtTemporaryNamesAreNeverFollowed) {
    TempDrive drive;
    test::ModelFixture m;
    m.addRenderNode("hull", test::makeMaterial());
    const std::string victim = drive.posix("elsewhere/victim");
    drive.write("elsewhere/victim", "precious");
    std::filesystem::create_directory(drive.posix("out"));
    std::vector<std::string> planted;
    auto plant = [&](const std::string& name, const std::string& leadsTo) {
        std::filesystem::create_symlink(leadsTo, drive.posix("out/" + name));
        planted.push_back(name);
    };
    // Every name a process-and-counter scheme would use next, and the names this save will draw.
    for (int n = 1; n <= 64; ++n)
        plant("Tank.uvk." + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp", victim);
    CountedTemporaryNames names(1);
    for (std::uint64_t n = 1; n <= 3; ++n)
        plant(CountedTemporaryNames::name("Tank.uvk", n), victim);
    plant(CountedTemporaryNames::name("Tank.uvk", 4), drive.posix("elsewhere/created"));

    m.root->save(drive.path("out\\Tank.uvk").c_str(), 10);
    EXPECT_EQ(uvk_test::loadBytes(drive.posix("out/Tank.uvk")), test::writeModel(*m.root));
    EXPECT_EQ(posixContent(victim), "precious");
    EXPECT_EQ(folderEntries(drive.posix("elsewhere")), std::vector<std::string>{"victim"});
    for (const std::string& name : planted)
        EXPECT_TRUE(std::filesystem::is_symlink(drive.posix("out/" + name))) << name;
    EXPECT_EQ(folderEntries(drive.posix("out")).size(), planted.size() + 1);
}

TEST(RootSave, WhenEveryTemporaryNameIsTakenTheSaveFailsAndKeepsTheEarlierFile) {
    TempDrive drive;
    test::ModelFixture m;
    const std::string path = drive.path("Tank.uvk");
    drive.write("Tank.uvk", "earlier");
    CountedTemporaryNames names(7);
    CountedTemporaryNames::step = 0;
    drive.write(CountedTemporaryNames::name("Tank.uvk", 7), "someone else's");
    EXPECT_EQ(saveError(*m.root, path, 10), "Can't write to file " + path);
    CountedTemporaryNames::step = 1;
    EXPECT_EQ(posixContent(drive.posix("Tank.uvk")), "earlier");
    EXPECT_EQ(posixContent(drive.posix(CountedTemporaryNames::name("Tank.uvk", 7))), "someone else's");
    EXPECT_EQ(folderEntries(drive.posix("")).size(), 2u);
}

TEST(RootSave, DevicesAndPipesTakeTheBytesInPlace) {
    TempDrive drive;
    test::ModelFixture m;
    m.addRenderNode("hull", test::makeMaterial());
    const std::vector<std::uint8_t> expected = test::writeModel(*m.root);

    if (mknod(drive.posix("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        m.root->save(drive.path("null").c_str(), 10);
        struct stat st;
        ASSERT_EQ(stat(drive.posix("null").c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(st.st_rdev, makedev(1, 3));
    } else {
        EXPECT_EQ(errno, EPERM);  // devices are made by root only
    }

    ASSERT_EQ(mkfifo(drive.posix("pipe").c_str(), 0600), 0);
    const int reader = open(drive.posix("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_LT(expected.size(), 65536u);  // the pipe holds it all without a reader waiting
    m.root->save(drive.path("pipe").c_str(), 10);
    std::vector<std::uint8_t> received(expected.size() + 1);
    EXPECT_EQ(read(reader, received.data(), received.size()), static_cast<ssize_t>(expected.size()));
    received.resize(expected.size());
    EXPECT_EQ(received, expected);
    close(reader);
    struct stat st;
    ASSERT_EQ(lstat(drive.posix("pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(folderEntries(drive.posix("")).size(), std::filesystem::exists(drive.posix("null")) ? 2u : 1u);
}

TEST(RootSave, ALinkAtTheOutputStaysAndTheFileItLeadsToIsReplaced) {
    TempDrive drive;
    test::ModelFixture m;
    m.addRenderNode("hull", test::makeMaterial());
    drive.write("real/Tank.uvk", "earlier");
    std::filesystem::create_directory(drive.posix("out"));
    std::filesystem::create_symlink("../real/Tank.uvk", drive.posix("out/middle.uvk"));
    std::filesystem::create_symlink("middle.uvk", drive.posix("out/Tank.uvk"));

    m.root->save(drive.path("out\\Tank.uvk").c_str(), 10);
    EXPECT_EQ(std::filesystem::read_symlink(drive.posix("out/Tank.uvk")), "middle.uvk");
    EXPECT_EQ(std::filesystem::read_symlink(drive.posix("out/middle.uvk")), "../real/Tank.uvk");
    EXPECT_EQ(uvk_test::loadBytes(drive.posix("real/Tank.uvk")), test::writeModel(*m.root));
    EXPECT_EQ(folderEntries(drive.posix("real")), std::vector<std::string>{"Tank.uvk"});
    EXPECT_EQ(folderEntries(drive.posix("out")).size(), 2u);
}

TEST(RootSave, AFileWrittenOverKeepsItsPermissionsAndOwner) {
    TempDrive drive;
    test::ModelFixture m;
    drive.write("Tank.uvk", "earlier");
    ASSERT_EQ(chmod(drive.posix("Tank.uvk").c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(drive.posix("Tank.uvk").c_str(), 4321, 8765), 0);
    }
    m.root->save(drive.path("Tank.uvk").c_str(), 10);
    m.root->save(drive.path("New.uvk").c_str(), 10);

    struct stat st, fresh;
    ASSERT_EQ(stat(drive.posix("Tank.uvk").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 8765u);
    }
    const mode_t mask = umask(0);
    umask(mask);
    ASSERT_EQ(stat(drive.posix("New.uvk").c_str(), &fresh), 0);
    EXPECT_EQ(fresh.st_mode & 07777, 0666u & ~mask);
    EXPECT_EQ(fresh.st_uid, geteuid());
}

// Errors some file systems report only there: a quota, a full disk with delayed allocation, a network share.
TEST(RootSave, AFlushOrACloseThatFailsKeepsTheEarlierFileAndLeavesNoOther) {
    test::ModelFixture m;
    m.addRenderNode("hull", test::makeMaterial());
    for (const FileStep step : {FileStep::flush, FileStep::close}) {
        for (const bool exists : {true, false}) {
            TempDrive drive;
            if (exists)
                drive.write("Tank.uvk", "earlier");
            const std::string path = drive.path("Tank.uvk");
            std::string failed;
            win32stub::testing::before_next(step, [&](const std::string& posix) {
                failed = posix;
                return DWORD{ERROR_DISK_FULL};
            });
            EXPECT_EQ(saveError(*m.root, path, 10), "Can't write to file " + path);
            EXPECT_TRUE(failed.starts_with(drive.posix("Tank.uvk.")));
            EXPECT_EQ(folderEntries(drive.posix("")), exists ? std::vector<std::string>{"Tank.uvk"}
                                                             : std::vector<std::string>{});
            if (exists) {
                EXPECT_EQ(posixContent(drive.posix("Tank.uvk")), "earlier");
            }
        }
    }
}

TEST(RootSave, OnlyTheOwnerMayOpenTheNewContentUntilItIsWhole) {
    test::ModelFixture m;
    m.addRenderNode("hull", test::makeMaterial());
    const Umask open(0);
    for (const bool exists : {true, false}) {
        TempDrive drive;
        if (exists) {
            drive.write("Tank.uvk", "earlier");
            ASSERT_EQ(chmod(drive.posix("Tank.uvk").c_str(), 0644), 0);
        }
        mode_t whileWritten = 0;
        win32stub::testing::before_next(FileStep::write, [&](const std::string& posix) {
            whileWritten = permissions_of(posix);
            return DWORD{ERROR_SUCCESS};
        });
        m.root->save(drive.path("Tank.uvk").c_str(), 10);
        EXPECT_EQ(whileWritten, 0600u);
        EXPECT_EQ(permissions_of(drive.posix("Tank.uvk")), exists ? 0644u : 0666u);
    }
}

// Another user who may write the folder swaps the temporary file for a link to a file of theirs choosing once it is
// written: neither that file nor the target may change.
TEST(RootSave, ATemporaryFileSwappedForAnotherIsNeitherGivenTheTargetsSecurityNorPutInItsPlace) {
    test::ModelFixture m;
    m.addRenderNode("hull", test::makeMaterial());
    const bool root = geteuid() == 0;
    const auto swaps = {
        +[](const std::string& path, const std::string& to) { std::filesystem::create_hard_link(to, path); },
        +[](const std::string& path, const std::string& to) { std::filesystem::create_symlink(to, path); },
    };
    for (const FileStep step : {FileStep::flush, FileStep::close}) {
        for (const auto swap : swaps) {
            TempDrive drive;
            drive.write("Tank.uvk", "earlier");
            ASSERT_EQ(chmod(drive.posix("Tank.uvk").c_str(), 0600), 0);
            if (root) {
                ASSERT_EQ(chown(drive.posix("Tank.uvk").c_str(), 4321, 8765), 0);
            }
            const std::string victim = drive.write("elsewhere/victim", "precious");
            ASSERT_EQ(chmod(drive.posix("elsewhere/victim").c_str(), 0644), 0);
            win32stub::testing::before_next(step, [&](const std::string& posix) {
                std::filesystem::remove(posix);
                swap(posix, drive.posix("elsewhere/victim"));
                return DWORD{ERROR_SUCCESS};
            });
            const std::string path = drive.path("Tank.uvk");
            EXPECT_EQ(saveError(*m.root, path, 10), "Can't write to file " + path);
            EXPECT_EQ(posixContent(drive.posix("Tank.uvk")), "earlier");
            EXPECT_EQ(folderEntries(drive.posix("")).size(), 2u);  // the target and the folder
            struct stat st;
            ASSERT_EQ(stat(drive.posix("elsewhere/victim").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0644u);
            EXPECT_EQ(st.st_uid, geteuid());
            EXPECT_EQ(st.st_nlink, 1u);
            EXPECT_EQ(posixContent(drive.posix("elsewhere/victim")), "precious");
        }
    }
}

// Another export to the same output puts its file in place while this one looks at the output: the file found has no
// name any more by then, and the name it had, marked as deleted, may be anyone's.
TEST(RootSave, AnOutputReplacedWhileItIsLookedAtIsLookedForAgain) {
    test::ModelFixture m;
    m.addRenderNode("hull", test::makeMaterial());
    for (const bool deletedNameTaken : {false, true}) {
        TempDrive drive;
        drive.write("Tank.uvk", "earlier");
        drive.write("theirs.uvk", "another export's");
        if (deletedNameTaken)
            drive.write("Tank.uvk (deleted)", "someone's");
        win32stub::testing::before_next(FileStep::resolve, [&](const std::string& posix) {
            std::filesystem::rename(drive.posix("theirs.uvk"), posix);
            return DWORD{ERROR_SUCCESS};
        });
        EXPECT_EQ(saveError(*m.root, drive.path("Tank.uvk"), 10), "");
        EXPECT_EQ(uvk_test::loadBytes(drive.posix("Tank.uvk")), test::writeModel(*m.root));
        EXPECT_EQ(folderEntries(drive.posix("")).size(), deletedNameTaken ? 2u : 1u);
        if (deletedNameTaken) {
            EXPECT_EQ(posixContent(drive.posix("Tank.uvk (deleted)")), "someone's");
        }
    }
}

TEST(RootSave, AnOutputReplacedAtEveryLookIsNotWritten) {
    TempDrive drive;
    test::ModelFixture m;
    drive.write("Tank.uvk", "earlier");
    int looks = 0;
    std::function<DWORD(const std::string&)> replace = [&](const std::string& posix) {
        drive.write("next", "replacement " + std::to_string(++looks));
        std::filesystem::rename(drive.posix("next"), posix);
        win32stub::testing::before_next(FileStep::resolve, replace);
        return DWORD{ERROR_SUCCESS};
    };
    win32stub::testing::before_next(FileStep::resolve, replace);
    const std::string path = drive.path("Tank.uvk");
    EXPECT_EQ(saveError(*m.root, path, 10), "Can't write to file " + path);
    win32stub::testing::before_next(FileStep::resolve, nullptr);
    EXPECT_GT(looks, 1);
    EXPECT_EQ(posixContent(drive.posix("Tank.uvk")), "replacement " + std::to_string(looks));
    EXPECT_EQ(folderEntries(drive.posix("")), std::vector<std::string>{"Tank.uvk"});
}

// Another user who may write the folder moves the written temporary file away and puts a file of theirs under its
// name in other case.
TEST(RootSave, AFileUnderTheTemporaryNameInOtherCaseIsNeverTakenForIt) {
    test::ModelFixture m;
    m.addRenderNode("hull", test::makeMaterial());
    for (const bool exists : {true, false}) {
        TempDrive drive;
        if (exists)
            drive.write("Tank.uvk", "earlier");
        std::string variant;
        win32stub::testing::before_next(FileStep::close, [&](const std::string& posix) {
            std::filesystem::rename(posix, drive.posix("moved"));
            variant = std::filesystem::path(posix).filename().string();
            std::transform(variant.begin(), variant.end(), variant.begin(), [](char c) { return std::toupper(c); });
            drive.write(variant, "9 bytes!!");
            return DWORD{ERROR_SUCCESS};
        });
        const std::string path = drive.path("Tank.uvk");
        EXPECT_EQ(saveError(*m.root, path, 10), "Can't write to file " + path);
        EXPECT_EQ(posixContent(drive.posix(variant)), "9 bytes!!");
        EXPECT_EQ(uvk_test::loadBytes(drive.posix("moved")), test::writeModel(*m.root));
        EXPECT_EQ(std::filesystem::exists(drive.posix("Tank.uvk")), exists);
        if (exists) {
            EXPECT_EQ(posixContent(drive.posix("Tank.uvk")), "earlier");
        }
        EXPECT_EQ(folderEntries(drive.posix("")).size(), exists ? 3u : 2u);
    }
}

// The output's owner, who may write its folder, flips it between a link to a program of another owner that runs as
// that owner and a file of their own while root writes the model: it takes what was found at the start.
TEST(RootSave, TheOutputTakesTheSecurityOfTheFileFoundAtTheStart) {
    TempDrive drive;
    test::ModelFixture m;
    m.addRenderNode("hull", test::makeMaterial());
    drive.write("Tank.uvk", "theirs");
    ASSERT_EQ(chmod(drive.posix("Tank.uvk").c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(drive.posix("Tank.uvk").c_str(), 4321, 8765), 0);
    }
    drive.write("elsewhere/program", "#!");
    ASSERT_EQ(chmod(drive.posix("elsewhere/program").c_str(), 04755), 0);
    win32stub::testing::before_next(FileStep::write, [&](const std::string&) {
        std::filesystem::rename(drive.posix("Tank.uvk"), drive.posix("own"));
        std::filesystem::create_symlink(drive.posix("elsewhere/program"), drive.posix("Tank.uvk"));
        return DWORD{ERROR_SUCCESS};
    });
    win32stub::testing::before_next(FileStep::flush, [&](const std::string&) {
        std::filesystem::remove(drive.posix("Tank.uvk"));
        std::filesystem::rename(drive.posix("own"), drive.posix("Tank.uvk"));
        return DWORD{ERROR_SUCCESS};
    });
    m.root->save(drive.path("Tank.uvk").c_str(), 10);

    struct stat st;
    ASSERT_EQ(lstat(drive.posix("Tank.uvk").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 8765u);
    }
    EXPECT_EQ(uvk_test::loadBytes(drive.posix("Tank.uvk")), test::writeModel(*m.root));
    EXPECT_EQ(permissions_of(drive.posix("elsewhere/program")), 04755u);
    EXPECT_EQ(posixContent(drive.posix("elsewhere/program")), "#!");
}

// The temporary file may carry read-only permissions by the time the replace is refused: from a read-only output, or
// from a umask that makes every new file read-only.
TEST(RootSave, ARefusedReplaceLeavesNoTemporaryFileEvenAReadOnlyOne) {
    test::ModelFixture m;
    m.addRenderNode("hull", test::makeMaterial());
    const struct {
        const char* what;
        unsigned umask;
        const char* output;  // null: none at the start, a folder takes its name before the move
        const char* entry;
    } cases[] = {
        {"a read-only output", 022, "earlier", "Tank.uvk"},
        {"a new output taken by a folder", 0277, nullptr, "Tank.uvk"},
    };
    for (const auto& c : cases) {
        TempDrive drive;
        const Umask mask(c.umask);
        if (c.output) {
            drive.write("Tank.uvk", c.output);
            ASSERT_EQ(chmod(drive.posix("Tank.uvk").c_str(), 0444), 0);
        } else {
            win32stub::testing::before_next(FileStep::close, [&](const std::string&) {
                std::filesystem::create_directory(drive.posix("Tank.uvk"));
                return DWORD{ERROR_SUCCESS};
            });
        }
        const std::string path = drive.path("Tank.uvk");
        EXPECT_EQ(saveError(*m.root, path, 10), "Can't write to file " + path) << c.what;
        EXPECT_EQ(folderEntries(drive.posix("")), std::vector<std::string>{c.entry}) << c.what;
        if (c.output) {
            EXPECT_EQ(posixContent(drive.posix("Tank.uvk")), c.output) << c.what;
            EXPECT_EQ(permissions_of(drive.posix("Tank.uvk")), 0444u) << c.what;
        }
    }
}

// As on Windows, where a pipe whose reader is gone gives an error and no signal.
TEST(RootSave, APipeWhoseReaderQuitsFailsTheSaveAndEndsNothing) {
    TempDrive drive;
    test::ModelFixture m;
    m.addRenderNode("hull", test::makeMaterial());
    ASSERT_EQ(mkfifo(drive.posix("pipe").c_str(), 0600), 0);
    const std::string path = drive.path("pipe");
    EXPECT_EQ(saveFailureInChild(*m.root, path, "Can't write to file " + path,
                                 [&] {
                                     const int reader = open(drive.posix("pipe").c_str(), O_RDONLY | O_NONBLOCK);
                                     win32stub::testing::before_next(FileStep::write, [reader](const std::string&) {
                                         close(reader);
                                         return DWORD{ERROR_SUCCESS};
                                     });
                                     return reader >= 0;
                                 }),
              0);
    EXPECT_EQ(folderEntries(drive.posix("")), std::vector<std::string>{"pipe"});
}

}  // namespace
