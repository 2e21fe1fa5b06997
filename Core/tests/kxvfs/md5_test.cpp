/*
 * Checks the md5 functions in three ways: against fixed digests, against the md5sum command and
 * against the raw block function. md5_of feeds a text in pieces of a chosen size, so every way of
 * splitting the text must give the same digest. hex turns the 16 result bytes into lowercase text,
 * and md5sum_of runs the external tool on a file's POSIX path for comparison. The file test reads
 * each file through the reader that make_reader picks, so both memory and streaming readers get
 * hashed.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kxvfs/file_reader.h"
#include "kxvfs/md5.h"
#include "support.h"

using win32stub::testing::TempDrive;

namespace {

// Each byte gives two digits, high nibble first: 0xd4 becomes "d4".
std::string hex(const std::uint8_t digest[16]) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 15];
    }
    return out;
}

// With 80 bytes and piece 7, the loop makes eleven updates of 7 bytes and one of 3.
std::string md5_of(std::string_view text, std::size_t piece) {
    md5_context context;
    md5_init(&context);
    for (std::size_t at = 0; at < text.size(); at += piece)
        md5_update(&context, text.data() + at, std::min(piece, text.size() - at));
    // A zero-length update after the data must leave the digest unchanged.
    md5_update(&context, "", 0);
    std::uint8_t digest[16];
    md5_final(digest, &context);
    return hex(digest);
}

// The independent tool's digest of a POSIX file.
std::string md5sum_of(const std::string& posix) {
    std::string out_file = posix + ".md5";
    // Single quotes keep a path with spaces as one argument to the shell.
    std::string command = "md5sum '" + posix + "' > '" + out_file + "'";
    // A failed command yields a text that matches no digest, so the comparison fails with a
    // readable value.
    if (std::system(command.c_str()) != 0)
        return "md5sum failed";
    // md5sum writes the 32 hex digits first on its output line, followed by the file name.
    return posix_content(out_file).substr(0, 32);
}

}  // namespace

TEST(Md5, RfcTestSuiteInPiecesOfAnySize) {
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
        for (std::size_t piece : {1, 7, 64, 1000})
            EXPECT_EQ(md5_of(c.text, piece), c.digest) << c.text << " in pieces of " << piece;
}

TEST(Md5, FinalZeroesTheContext) {
    md5_context context;
    md5_init(&context);
    md5_update(&context, "abc", 3);
    std::uint8_t digest[16];
    md5_final(digest, &context);
    md5_context zero;
    std::memset(&zero, 0, sizeof zero);
    // After md5_final every byte of the context must be zero.
    EXPECT_EQ(std::memcmp(&context, &zero, sizeof zero), 0);
}

TEST(Md5, TransformIsTheRfcBlockFunction) {
    // Starts from MD5's standard initial state, as md5_init would.
    std::uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    std::uint32_t block[16] = {0x80};  // the padded empty message
    md5_transform(state, block);
    std::uint8_t digest[16];
    // The state words are written out low byte first, which is the byte order of an MD5 digest.
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            digest[4 * i + k] = static_cast<std::uint8_t>(state[i] >> (8 * k));
    EXPECT_EQ(hex(digest), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5, FilesThroughTheirReaderAgreeWithMd5sum) {
    TempDrive drive;
    // 0x100000 + 1 is above the size up to which make_reader holds a file in memory, so both
    // reader kinds are hashed, and 0 checks the empty file.
    for (std::size_t size : {0, 1, 4095, 4096, 4097, 0x100000 + 1}) {
        std::string name = "f" + std::to_string(size);
        drive.write(name, pattern_bytes(size));
        kxvfs::IFile* file = kxvfs::open_file_raw(drive.path(name));
        ASSERT_NE(file, nullptr);
        kx::Reader* reader = kxvfs::make_reader(file);
        ASSERT_NE(reader, nullptr);
        std::uint8_t digest[16];
        md5_reader(reader, digest);
        // The reader is released before the file it was made from.
        reader->release();
        file->release();
        EXPECT_EQ(hex(digest), md5sum_of(drive.posix(name))) << size;
    }
}
