#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "win32/aligned_memory.h"

TEST(AlignedMemory, ReallocationKeepsAlignmentAndContents) {
    auto* block = static_cast<unsigned char*>(_aligned_realloc(nullptr, 10, 16));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
    for (int i = 0; i < 10; ++i)
        block[i] = static_cast<unsigned char>(i + 1);
    for (std::size_t size : {std::size_t{4000}, std::size_t{5}}) {
        block = static_cast<unsigned char*>(_aligned_realloc(block, size, 16));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(block[i], i + 1);
    }
    EXPECT_EQ(_aligned_realloc(block, 0, 16), nullptr);  // freed
}

TEST(AlignedMemory, FailureKeepsTheOldBlockAndBadAlignmentIsRefused) {
    auto* block = static_cast<char*>(_aligned_malloc(8, 64));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
    std::memcpy(block, "kept", 5);
    EXPECT_EQ(_aligned_realloc(block, SIZE_MAX - 8, 16), nullptr);
    EXPECT_STREQ(block, "kept");
    EXPECT_EQ(_aligned_malloc(8, 24), nullptr);
    _aligned_free(block);
    _aligned_free(nullptr);
}
