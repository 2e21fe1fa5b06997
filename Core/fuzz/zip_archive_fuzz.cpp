// The zip central-directory reader, the metadata member, and every member read whole and streamed, over arbitrary
// archive bytes.
#include <cstdint>
#include <string>

#include "archive_members.h"
#include "fuzz_file.h"
#include "kxvfs/Drivers/zip_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string path = fuzz_input_file(data, size, "input.zip");
    char error[512] = {};
    bool stop = false;
    kxvfs::IDriver* driver =
        kxvfs::create_zip_driver(1, path.c_str(), path.c_str(), "/m/", "", error, sizeof error, &stop);
    if (!driver)
        return 0;
    fuzz::check_members(*driver);
    driver->destroy();
    return 0;
}
