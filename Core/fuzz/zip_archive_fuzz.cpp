// The zip central-directory reader, whole-member extraction and member streams over arbitrary archive bytes.
#include <cstdint>

#include "fuzz_file.h"
#include "kxvfs/Drivers/zip_archive.h"
#include "kxvfs/Drivers/zip_driver.h"
#include "kxvfs/overlapped_file.h"
#include "kxvfs/read_error.h"
#include "kxvfs/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string path = fuzz_input_file(data, size, "input.zip");
    bool existed = false;
    kxvfs::ZipEntries entries;
    std::string error;
    if (!kxvfs::read_zip_archive("/m/", path, existed, entries, error))
        return 0;
    kxvfs::OverlappedFile file(path);
    if (!file.open())
        return 0;
    kx::BufferPtr reuse;
    for (const kxvfs::ZipEntry& entry : entries) {
        kx::BufferPtr content = kxvfs::extract_zip_entry(file, entry, reuse);
        if (content && content->size() != entry.size)
            __builtin_trap();
        reuse = std::move(content);
    }

    kxvfs::ZDriver driver(1, path.c_str(), path.c_str(), "/m/", "", std::move(entries));
    std::uint8_t chunk[700];
    for (std::uint64_t index = 0; index < driver.entries().size(); ++index) {
        kx::Reader* reader = driver.reader(index);
        if (!reader)
            continue;
        try {
            reader->peek();
            reader->skip(3);
            while (reader->read(chunk, sizeof chunk)) {
            }
        } catch (const kx::ReadError&) {
            // corrupt deflate data is refused this way
        }
        reader->release();
    }
    if (driver.has_open_files())
        __builtin_trap();
    return 0;
}
