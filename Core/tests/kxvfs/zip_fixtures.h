// Zip archives for the tests, made by real tools (zip, Python's zipfile) in a temporary drive, and byte patches
// that break one field of such an archive.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support.h"
#include "win32/testing/files.h"

namespace zipfix {

inline std::string shell_quoted(const std::string& text) {
    return "'" + text + "'";
}

// Runs `zip` with the arguments inside the drive's folder `folder`; the archive path is relative to that folder.
inline ::testing::AssertionResult zip_in(const win32stub::testing::TempDrive& drive, const std::string& folder,
                                         const std::string& arguments) {
    std::string command = "cd " + shell_quoted(drive.posix(folder)) + " && zip -q " + arguments + " >/dev/null";
    if (std::system(command.c_str()) != 0)
        return ::testing::AssertionFailure() << "failed: " << command;
    return ::testing::AssertionSuccess();
}

// Runs a Python body with `zipfile`, `zlib` and `out` (the archive's POSIX path) at hand.
inline ::testing::AssertionResult python_zip(const win32stub::testing::TempDrive& drive, const std::string& archive,
                                             const std::string& body) {
    std::string script = drive.posix(archive + ".py");
    std::ofstream(script) << "import sys, zipfile, zlib\nout = sys.argv[1]\n" << body << "\n";
    std::string command = "python3 " + shell_quoted(script) + " " + shell_quoted(drive.posix(archive));
    if (std::system(command.c_str()) != 0)
        return ::testing::AssertionFailure() << "failed: " << command;
    return ::testing::AssertionSuccess();
}

// What `unzip -p` prints for one member.
inline std::string unzip_member(const std::string& posix_archive, const std::string& member) {
    std::string command = "unzip -p " + shell_quoted(posix_archive) + " " + shell_quoted(member);
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[65536];
        while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
            out.append(chunk, n);
        pclose(pipe);
    }
    return out;
}

inline std::string read_bytes(const std::string& posix) {
    return posix_content(posix);
}

inline void write_bytes(const std::string& posix, const std::string& bytes) {
    std::ofstream(posix, std::ios::binary | std::ios::trunc) << bytes;
}

// Offsets of every occurrence of a 4-byte little-endian signature.
inline std::vector<std::size_t> find_signature(const std::string& bytes, std::uint32_t signature) {
    std::string needle(4, '\0');
    for (int i = 0; i < 4; ++i)
        needle[i] = static_cast<char>(signature >> (8 * i));
    std::vector<std::size_t> out;
    for (std::size_t at = bytes.find(needle); at != std::string::npos; at = bytes.find(needle, at + 1))
        out.push_back(at);
    return out;
}

inline void put_le(std::string& bytes, std::size_t offset, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

inline std::uint64_t get_le(const std::string& bytes, std::size_t offset, int width) {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    return value;
}

constexpr std::uint32_t kLocal = 0x04034b50;
constexpr std::uint32_t kCentral = 0x02014b50;
constexpr std::uint32_t kEnd = 0x06054b50;
constexpr std::uint32_t kEnd64 = 0x06064b50;
constexpr std::uint32_t kLocator64 = 0x07064b50;

// Rewrites a field of the archive in place: `field` is relative to the n-th record with the signature.
inline void patch(const std::string& posix, std::uint32_t signature, std::size_t n, std::size_t field,
                  std::uint64_t value, int width) {
    std::string bytes = read_bytes(posix);
    std::size_t at = find_signature(bytes, signature).at(n);
    put_le(bytes, at + field, value, width);
    write_bytes(posix, bytes);
}

}  // namespace zipfix
