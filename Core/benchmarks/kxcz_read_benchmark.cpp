// Reading every member of a KXCZ archive through the file layer against decompressing the same zstd frames in a
// plain loop. The archive (64 MiB on disk, members of 64 KiB to 4 MiB) is written to a temporary drive and
// mounted once; both benchmarks run in the same process and the ratio of their times is printed at the end.
#include <benchmark/benchmark.h>
#include <zstd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kxvfs/manager.h"
#include "kxvfs/vfs.h"
#include "win32/testing/files.h"

namespace {

// Appends the eight bytes of `value` in the host's byte order; the same process reads the archive
// back, so no conversion is needed.
void put_u64(std::string& out, std::uint64_t value) {
    out.append(reinterpret_cast<const char*>(&value), 8);
}

// Text-like bytes that compress about as well as typical assets do.
std::string member_content(std::size_t size, std::uint32_t seed) {
    // Each step of the linear congruential generator appends one raw byte taken from bits 8 to 15
    // when its top four bits are below 6 (6 of 16 cases), and otherwise one of the twelve words,
    // so the same seed always gives the same bytes.
    static const char* const words[] = {"vertex ", "normal ", "0.125 ", "-3.5 ", "material ", "texture ",
                                        "node ",   "{ ",      "} ",     "lod ",  "\n",        "bone "};
    std::string out;
    // The 16 spare bytes cover the last word's overshoot (the longest word is 9 bytes), so the
    // string is not reallocated before the final trim.
    out.reserve(size + 16);
    std::uint32_t state = seed * 2654435761u + 1;
    while (out.size() < size) {
        state = state * 1664525u + 1013904223u;
        if ((state >> 28) < 6)
            out += static_cast<char>(state >> 8);
        else
            out += words[(state >> 16) % 12];
    }
    // Cuts the last word back so the content is exactly `size` bytes.
    out.resize(size);
    return out;
}

// Builds the archive in memory as a "KXCZBENCH" prefix, the zstd frames back to back, an index and
// a trailer, then mounts it; `paths`, `frames` and `sizes` are parallel, with one entry per member
// in seed order.
struct Fixture {
    win32stub::testing::TempDrive drive{'B'};
    std::vector<std::string> paths;
    std::vector<std::string> frames;
    std::vector<std::size_t> sizes;
    // `content_bytes` is the sum of decompressed member sizes, which both benchmarks use for
    // throughput; `archive_bytes` is the size of the file on disk.
    std::uint64_t content_bytes = 0;
    std::uint64_t archive_bytes = 0;

    Fixture() {
        // `data` collects the prefix and the frames; `records`, `counts` and `names` get
        // fixed-size entries per member, and `pool` collects the names end to end.
        std::string data = "KXCZBENCH", pool, records, counts, names;
        std::uint32_t seed = 1;
        // Stops once the data reaches 64 MiB, so the last member can carry it up to 4 MiB past
        // that.
        for (; data.size() < 64ull << 20; ++seed) {
            // Every sixteenth seed gives 4 MiB, and the others give 64, 128 or 256 KiB by seed %
            // 3: seed 1 gives 128 KiB, seed 3 gives 64 KiB and seed 16 gives 4 MiB.
            std::size_t size = seed % 16 == 0 ? 4u << 20 : (64u << 10) << (seed % 3);
            std::string content = member_content(size, seed);
            std::string frame(ZSTD_compressBound(size), '\0');
            frame.resize(ZSTD_compress(frame.data(), frame.size(), content.data(), size, 3));
            std::string name = "m/" + std::to_string(seed) + ".bin";
            // The offset is taken before the frame is appended and counts from the start of the
            // archive, prefix included, so the first member starts at 9.
            put_u64(records, data.size());
            put_u64(records, frame.size());
            put_u64(records, size);
            put_u64(records, 0);
            // Each record is four integers and then a 16-byte tail whose first byte is 1, which
            // makes 48 bytes per member.
            records += std::string(1, '\1') + std::string(15, '\0');
            put_u64(counts, 0);
            put_u64(counts, 0);
            put_u64(counts, 0);
            put_u64(names, pool.size());
            put_u64(names, name.size());
            pool += name;
            data += frame;
            paths.push_back("/bench/" + name);
            frames.push_back(std::move(frame));
            sizes.push_back(size);
        }
        content_bytes = 0;
        for (std::size_t size : sizes)
            content_bytes += size;

        std::string index(4, '\0');
        put_u64(index, 0);
        put_u64(index, pool.size());
        index += pool;
        for (int i = 0; i < 4; ++i)
            put_u64(index, 0);  // metadata arrays, directories
        put_u64(index, paths.size());
        // After the records, counts and names, the index ends with 32 zero bytes per member.
        index += records + counts + names + std::string(32 * paths.size(), '\0');
        std::string archive = data + index;
        // The trailer is the index size, then 24 zero bytes, then the final eight bytes as
        // written.
        put_u64(archive, index.size());
        archive += std::string(24, '\0');
        archive += std::string("\3\0\0\0", 4) + "KXCZ";
        archive_bytes = archive.size();
        drive.write("bench.kxcz", archive);
        // A failed mount is only reported; the read_file benchmark then stops with an error on its
        // first read.
        if (kxvfs::get_vfs()->mount(drive.path("bench").c_str(), "/bench", true, "", false) == kxvfs::kInvalidMountId)
            std::fprintf(stderr, "mount failed\n");
    }
};

// The fixture is built on first use, so the archive is written once per process, whichever caller
// asks first.
Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void BM_VfsReadEveryMember(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        for (std::size_t i = 0; i < f.paths.size(); ++i) {
            kx::BufferPtr content = kxvfs::read_file(f.paths[i], false);
            if (!content || content->size() != f.sizes[i]) {
                state.SkipWithError("read_file failed");
                return;
            }
            benchmark::DoNotOptimize(content->data());
        }
    }
    // Bytes processed count decompressed content, so the two benchmarks report comparable
    // throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.content_bytes));
}

void BM_PlainZstdDecompress(benchmark::State& state) {
    Fixture& f = fixture();
    // One context serves every frame and every iteration, which keeps its setup out of the timing.
    ZSTD_DCtx* context = ZSTD_createDCtx();
    // 4 MiB is the largest member size, so every frame fits.
    std::vector<char> out(4u << 20);
    for (auto _ : state) {
        for (std::size_t i = 0; i < f.frames.size(); ++i) {
            std::size_t n = ZSTD_decompressDCtx(context, out.data(), out.size(), f.frames[i].data(), f.frames[i].size());
            // A zstd error code is a large value that never equals a member size, so this one
            // check also catches failures.
            if (n != f.sizes[i]) {
                state.SkipWithError("decompression failed");
                ZSTD_freeDCtx(context);
                return;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    ZSTD_freeDCtx(context);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.content_bytes));
}

// Times are shown in milliseconds and each benchmark runs for at least two seconds; main looks the
// runs up by the names these settings produce.
BENCHMARK(BM_VfsReadEveryMember)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainZstdDecompress)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each benchmark's mean time for the closing ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // After console output, keeps each plain iteration run without an error; aggregate rows are
    // skipped, and a later repetition overwrites an earlier one under the same name.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

}  // namespace

// Initialize consumes the benchmark flags first; the fixture is then built before any benchmark
// runs, so writing the archive stays outside the timing.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Fixture& f = fixture();
    std::printf("archive: %zu members, %.1f MiB of content, %.1f MiB on disk\n", f.paths.size(),
                static_cast<double>(f.content_bytes) / (1 << 20), static_cast<double>(f.archive_bytes) / (1 << 20));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The recorded names carry the minimum-time suffix as the library formats it; if either
    // benchmark is missing, for example filtered out or failed, no ratio is printed.
    auto vfs = reporter.times.find("BM_VfsReadEveryMember/min_time:2.000");
    auto plain = reporter.times.find("BM_PlainZstdDecompress/min_time:2.000");
    if (vfs != reporter.times.end() && plain != reporter.times.end())
        std::printf("read_file of every member: %.2f ms, plain zstd: %.2f ms, ratio %.3f\n", vfs->second,
                    plain->second, vfs->second / plain->second);
    benchmark::Shutdown();
    return 0;
}
