// The fuzz input as a real file: the file layer reads archives from disk. One file per process, rewritten for
// every input, on a temporary drive that lives as long as the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "win32/testing/files.h"

inline std::string fuzz_input_file(const std::uint8_t* data, std::size_t size, const char* name) {
    static win32stub::testing::TempDrive drive('F');
    std::ofstream(drive.posix(name), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return drive.path(name);
}
