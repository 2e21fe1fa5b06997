/*
 * Tests the pooled allocator model::object_heap. Blocks of sizes on both sides of its size-class
 * boundaries must be aligned to kAlignment and must not overlap, which a per-block byte pattern
 * would reveal. Each block is released with the same size it was allocated with. TransformNodes
 * created through the registry must lie within two pool chunks even when large vectors are
 * allocated between them.
 */
#include "object_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "class_registry.h"
#include "nodes/transform_node.h"

namespace {

using model::object_heap::allocate;
using model::object_heap::release;

TEST(ObjectHeapTest, BlocksOfEverySizeAreAlignedAndKeepTheirBytes) {
    // Both sides of each size-class boundary, the largest pooled size and beyond it.
    for (std::size_t size : {1u, 15u, 16u, 17u, 96u, 272u, 511u, 512u, 513u, 4096u}) {
        SCOPED_TRACE(size);
        std::vector<unsigned char*> blocks;
        for (int i = 0; i < 200; ++i) {
            auto* block = static_cast<unsigned char*>(allocate(size));
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % model::object_heap::kAlignment, 0u);
            // Each block is filled with its own index. Overlapping blocks would overwrite each
            // other's pattern, which the read-back loop below would catch.
            std::memset(block, i, size);
            blocks.push_back(block);
        }
        for (int i = 0; i < 200; ++i)
            for (std::size_t b = 0; b < size; ++b)
                ASSERT_EQ(blocks[i][b], static_cast<unsigned char>(i)) << "block " << i << " byte " << b;
        for (unsigned char* block : blocks)
            release(block, size);
    }
}

TEST(ObjectHeapTest, NodesStayTogetherWhenArraysAreAllocatedBetweenThem) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "objects come from the global heap under AddressSanitizer";
#endif
    std::vector<model::Ref<model::TransformNode>> nodes;
    std::vector<std::vector<char>> arrays;
    for (int i = 0; i < 64; ++i) {
        nodes.push_back(model::ClassRegistry::instance().create<model::TransformNode>());
        arrays.emplace_back(16 * 1024, char(i));
    }
    // 64 nodes lie in at most two of the pool's chunks, however many arrays came between them.
    auto address = [](const auto& node) { return reinterpret_cast<std::uintptr_t>(node.get()); };
    const auto [lowest, highest] =
        std::minmax_element(nodes.begin(), nodes.end(),
                            [&](const auto& a, const auto& b) { return address(a) < address(b); });
    // The bound is 512 KiB, two chunks of 256 KiB each.
    EXPECT_LT(address(*highest) - address(*lowest), 2u * 256 * 1024);
}

}  // namespace
