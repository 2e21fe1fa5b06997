/*
 * Runs archive reads and zstd stream decompression on eight threads at once. The first test builds
 * an archive with four members and mounts it under /p. Each thread then reads every member through
 * open_reader, IFile::read_all and read_file, comparing each result with the original. The second
 * test has each thread decompress one frame fifty times, so contexts are taken from and returned
 * to the shared cache on different threads. Each thread sets only its own slot in ok, and the
 * slots are checked after all threads are joined.
 */
#include <memory>
#include <thread>
#include <vector>

#include "../kxvfs/kxcz_builder.h"
#include "../kxvfs/support.h"
#include "kxvfs/manager.h"
#include "kxvfs/vfs.h"
#include "kxvfs/owning_reader.h"
#include "kxvfs/reader.h"
#include "kxvfs/zstd_decompress_reader.h"

using kxcz_test::Builder;
using win32stub::testing::TempDrive;

// Positional reads, whole-member extraction with queued contexts and streams with cached contexts, all at once,
// through the manager as the system uses it.
TEST(KXCZConcurrency, MembersOfOneArchiveReadOnManyThreads) {
    TempDrive drive;
    const std::vector<std::string> contents = {"small", pattern_bytes(70000), pattern_bytes(0x180000),
                                               pattern_bytes(0x120000) + std::string(0x80000, 'z')};
    const std::vector<std::string> paths = {"/p/a", "/p/b", "/p/c", "/p/d"};
    Builder builder;
    builder.file("a", contents[0]).file("b", contents[1], true).file("c", contents[2]).file("d", contents[3], true);
    drive.write("a.kxcz", builder.build());
    // The mount must not return kInvalidMountId, or no path under /p would open.
    ASSERT_NE(kxvfs::get_vfs()->mount(drive.path("a").c_str(), "/p", true, "", false), kxvfs::kInvalidMountId);

    std::vector<int> ok(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 4; ++round) {
                // (t + round) % 4 rotates the members, so over four rounds each thread reads all
                // four, and in each round two threads share each member.
                std::size_t i = static_cast<std::size_t>((t + round) % 4);
                kxvfs::ReaderPtr reader = kxvfs::open_reader(paths[i], false);
                kxvfs::IFile* file = kxvfs::get_vfs()->open(paths[i], kxvfs::RO, false);
                bool same = reader && file && read_pieces(*reader, 100000) == contents[i] &&
                            content_of(file->read_all()) == contents[i] &&
                            content_of(kxvfs::read_file(paths[i], false)) == contents[i];
                // The file is released before a mismatch ends the thread, so no handle is left
                // open.
                if (file)
                    file->release();
                if (!same)
                    return;
            }
            ok[t] = 1;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_THAT(ok, testing::Each(1));
}

TEST(KXCZConcurrency, StreamContextsPassBetweenThreads) {
    std::string content = pattern_bytes(20000);
    std::string frame = kxcz_test::zstd_frame(content);
    std::vector<int> ok(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                kx::BufferPtr bytes = kx::MemBuffer::create(frame.size());
                std::memcpy(bytes->data(), frame.data(), frame.size());
                kx::BufferReader source(bytes);
                kx::ZstdDecompressReader reader(&source, content.size());
                if (read_pieces(reader, 3000) != content)
                    return;
            }
            ok[t] = 1;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_THAT(ok, testing::Each(1));
    // However many readers ran, at most eight idle contexts remain cached.
    EXPECT_LE(kx::zstd_stream_contexts_cached(), 8u);
}
