// The zip central-directory reader and whole-member extraction over arbitrary archive bytes.
#include <cstdint>

#include "fuzz_file.h"
#include "kxvfs/Drivers/zip_archive.h"
#include "kxvfs/overlapped_file.h"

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
    return 0;
}
