// The KXCZ trailer and index reader, and member reads, over arbitrary archive bytes.
#include <cstdint>
#include <string>

#include "fuzz_file.h"
#include "kxvfs/Drivers/kxcz_driver.h"
#include "kxvfs/file.h"
#include "kxvfs/owning_reader.h"
#include "kxvfs/read_error.h"

namespace {

// Members are read only up to this much: sizes are the archive's to claim, and memory is the fuzzer's limit.
constexpr std::uint64_t kReadLimit = 8u << 20;

void read_members(kxvfs::IDriver& driver) {
    struct Indexes {
        std::vector<std::uint64_t> all;
    } listed;
    driver.for_each_file(
        [](void* context, std::uint64_t index, const char* key, const char* path, std::uint32_t) {
            if (!key[0] || !path[0])
                __builtin_trap();
            static_cast<Indexes*>(context)->all.push_back(index);
        },
        &listed);
    std::string piece(65536, '\0');
    for (std::uint64_t index : listed.all) {
        kxvfs::FileStat stat;
        driver.stat(index, stat);
        if (stat.type != kxvfs::FILE_TYPE_FILE || stat.size > kReadLimit)
            continue;
        if (kxvfs::IFile* file = driver.open(index)) {
            kx::BufferPtr content = file->read_all();
            if (content && content->size() != stat.size)
                __builtin_trap();
            file->release();
        }
        kxvfs::ReaderPtr reader(driver.reader(index));
        try {
            for (std::uint64_t total = 0; reader && total < kReadLimit;) {
                std::uint64_t n = reader->read(piece.data(), piece.size());
                if (n == 0)
                    break;
                total += n;
            }
        } catch (const kx::ReadError&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string path = fuzz_input_file(data, size, "input.kxcz");
    char error[512];
    bool stop = false;
    kxvfs::IDriver* driver =
        kxvfs::create_kxcz_driver(1, path.c_str(), path.c_str(), "/m/", "", error, sizeof error, &stop);
    if (!driver)
        return 0;
    read_members(*driver);
    if (driver->has_open_files())
        __builtin_trap();
    driver->destroy();
    return 0;
}
