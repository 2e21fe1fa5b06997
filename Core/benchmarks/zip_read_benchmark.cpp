// Read speed of zip archives: every member of a 64 MiB archive (made by `zip`) read whole through the virtual file
// system, against zlib inflating the same members from memory in a plain loop. The goal is a ratio of at most 1.3.
// Run a release build: build/release/Core/zip_read_bench
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kxvfs/Drivers/zip_archive.h"
#include "kxvfs/manager.h"
#include "kxvfs/vfs.h"
#include "win32/testing/files.h"

namespace {

// 48 members of 4 MiB each make 192 MiB of content.
constexpr int kMembers = 48;
constexpr std::size_t kMemberSize = 4 << 20;

// Text lines with random numbers: deflate packs them about 3:1, so 48 members of 4 MiB make a 64 MiB archive.
std::string member_content(std::mt19937& random) {
    static const char* const words[] = {"vertex", "normal", "texture", "bone", "light", "node", "mesh", "lod"};
    std::string out;
    out.reserve(kMemberSize + 64);
    while (out.size() < kMemberSize) {
        // Each line is a word, a number below one million and a full 32-bit random number; the
        // resize at the end cuts the last line short.
        out += words[random() % 8];
        out += ' ';
        out += std::to_string(random() % 1000000);
        out += ' ';
        out += std::to_string(random());
        out += '\n';
    }
    out.resize(kMemberSize);
    return out;
}

// Writes the members, packs them with the external zip tool, and reads the central directory for
// each member's sizes and data offset; it also keeps the whole file in memory for the inflate loop
// and mounts the archive at "/bench/" with the tag "bench".
struct Archive {
    win32stub::testing::TempDrive drive{'B'};
    kxvfs::ZipEntries entries;
    std::string bytes;  // the whole archive, for the plain loop
    std::uint64_t content_bytes = 0;
    std::size_t largest = 0;

    Archive() {
        // A fixed seed gives the same members, and so the same archive, on every run.
        std::mt19937 random(14);
        for (int i = 0; i < kMembers; ++i)
            drive.write("members\\m" + std::to_string(i) + ".txt", member_content(random));
        // The shell needs the POSIX form of the folder; the archive is written next to that folder
        // as bench.zip.
        std::string command = "cd '" + drive.posix("members") + "' && zip -q -6 ../bench.zip *.txt";
        // Without the zip tool there is nothing to measure, so the process exits.
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "zip failed\n");
            std::exit(1);
        }
        bool existed = false;
        std::string error;
        if (!kxvfs::read_zip_archive("/bench/", drive.path("bench.zip"), existed, entries, error)) {
            std::fprintf(stderr, "cannot read the archive: %s\n", error.c_str());
            std::exit(1);
        }
        // The data offsets in `entries` index these bytes directly.
        std::ifstream in(drive.posix("bench.zip"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        for (const kxvfs::ZipEntry& entry : entries) {
            // `largest` sizes the inflate loop's single output buffer.
            content_bytes += entry.size;
            largest = std::max<std::size_t>(largest, entry.size);
        }
        if (kxvfs::get_vfs()->mount(drive.path("bench.zip").c_str(), "/bench/", false, "bench", false) ==
            kxvfs::kInvalidMountId) {
            std::fprintf(stderr, "cannot mount the archive\n");
            std::exit(1);
        }
        std::printf("archive: %zu bytes, %zu members, %llu bytes of content\n", bytes.size(), entries.size(),
                    static_cast<unsigned long long>(content_bytes));
    }
    // The static instance is destroyed at process exit, which removes the mount by the tag given
    // when mounting.
    ~Archive() { kxvfs::get_vfs()->unmount_by_tag("bench"); }
};

Archive& archive() {
    static Archive instance;
    return instance;
}

void BM_ReadFileThroughVfs(benchmark::State& state) {
    Archive& a = archive();
    for (auto _ : state) {
        for (const kxvfs::ZipEntry& entry : a.entries) {
            kx::BufferPtr content = kxvfs::read_file(entry.path, false);
            if (!content || content->size() != entry.size) {
                state.SkipWithError("read_file failed");
                return;
            }
            benchmark::DoNotOptimize(content->data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * a.content_bytes));
}

void BM_ZlibInflate(benchmark::State& state) {
    Archive& a = archive();
    std::vector<std::uint8_t> out(a.largest);
    for (auto _ : state) {
        for (const kxvfs::ZipEntry& entry : a.entries) {
            z_stream stream{};
            // A window of -15 makes zlib inflate raw deflate data, which has no zlib header.
            inflateInit2(&stream, -15);
            stream.next_in = reinterpret_cast<Bytef*>(a.bytes.data() + entry.data_offset);
            stream.avail_in = static_cast<uInt>(entry.compressed_size);
            stream.next_out = out.data();
            // The output room is exactly the member's size, so one Z_FINISH call must reach
            // Z_STREAM_END; any other result, including a stream that wants more room, counts as a
            // failure.
            stream.avail_out = static_cast<uInt>(entry.size);
            int result = inflate(&stream, Z_FINISH);
            // The stream is ended before the check, so its state is freed on the failure path too.
            inflateEnd(&stream);
            if (result != Z_STREAM_END) {
                state.SkipWithError("inflate failed");
                return;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * a.content_bytes));
}

// Both benchmarks use wall-clock time, so time spent waiting, and not only this thread's CPU time,
// counts.
BENCHMARK(BM_ReadFileThroughVfs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Keeps the time per iteration of each benchmark for the closing comparison.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    // Keeps each plain iteration run without an error before printing; aggregate rows are skipped.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                milliseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> milliseconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Registered names get suffixes, such as the minimum time and the real-time marker, so a
    // prefix finds them; the first match in name order wins, and 0 means no match.
    auto time_of = [&reporter](const std::string& prefix) {
        for (const auto& [name, milliseconds] : reporter.milliseconds)
            if (name.starts_with(prefix))
                return milliseconds;
        return 0.0;
    };
    double vfs = time_of("BM_ReadFileThroughVfs");
    double zlib = time_of("BM_ZlibInflate");
    // A zero time means that benchmark was filtered out or failed, so no ratio is printed.
    if (vfs > 0 && zlib > 0)
        std::printf("zip: read_file %.1f ms, zlib inflate %.1f ms, ratio %.3f (goal: at most 1.3)\n", vfs, zlib,
                    vfs / zlib);
    benchmark::Shutdown();
    return 0;
}
