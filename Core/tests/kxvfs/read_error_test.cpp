/*
 * Checks the message and code of each ReadError kind, and that catching one through the ReadError
 * base and copying it keeps the derived message.
 */
#include <gtest/gtest.h>

#include <zlib.h>
#include <zstd.h>

#include "kxvfs/read_error.h"

TEST(ReadError, MessagesAndCodes) {
    char out[16];
    const char garbage[] = "not a zstd frame";
    // The garbage input makes zstd return an error code, which ZstdError turns into zstd's own
    // name for that error.
    std::size_t code = ZSTD_decompress(out, sizeof out, garbage, sizeof garbage);
    ASSERT_TRUE(ZSTD_isError(code));
    kx::ZstdError zstd(code);
    EXPECT_STREQ(zstd.what(), "Unknown frame descriptor");
    EXPECT_EQ(zstd.code(), code);

    // Given no message, ZlibError uses zlib's text for the code.
    EXPECT_STREQ(kx::ZlibError(Z_DATA_ERROR, nullptr).what(), "data error");
    kx::ZlibError zlib(Z_DATA_ERROR, "invalid block type");
    EXPECT_STREQ(zlib.what(), "invalid block type");
    EXPECT_EQ(zlib.code(), Z_DATA_ERROR);

    EXPECT_STREQ(kx::ReadFormatError().what(), "Not enough input data");
}

TEST(ReadError, OneBaseCatchesAllAndCopiesKeepTheMessage) {
    auto thrown_text = [](auto&& error) {
        try {
            // throw copies error, and the catch copy slices it down to ReadError, so what() must
            // still give the derived text.
            throw error;
        } catch (const kx::ReadError& e) {
            kx::ReadError copy = e;
            return std::string(copy.what());
        }
    };
    EXPECT_EQ(thrown_text(kx::ReadFormatError()), "Not enough input data");
    EXPECT_EQ(thrown_text(kx::ZlibError(Z_STREAM_ERROR, nullptr)), "stream error");
    EXPECT_EQ(thrown_text(kx::ZstdError(ZSTD_decompress(nullptr, 0, "x", 1))), "Src size is incorrect");
}
