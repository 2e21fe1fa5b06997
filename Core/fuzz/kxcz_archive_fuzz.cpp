// The KXCZ trailer and index reader, and every member read whole and streamed, over arbitrary archive bytes.
#include <cstdint>
#include <cstring>
#include <string>

#include "archive_members.h"
#include "fuzz_file.h"
#include "kxvfs/Drivers/kxcz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string path = fuzz_input_file(data, size, "input.kxcz");
    char error[512] = {};
    bool stop = false;
    kxvfs::IDriver* driver =
        kxvfs::create_kxcz_driver(1, path.c_str(), path.c_str(), "/m/", "", error, sizeof error, &stop);
    if (!driver) {
        // A refusal says what is broken, not which container check tripped.
        fuzz::check(!std::strstr(error, "invalid vector subscript"));
        return 0;
    }
    fuzz::check_members(*driver);
    driver->destroy();
    return 0;
}
