#include "heap_tunables.h"

#include <gtest/gtest.h>

namespace uvkhost {
namespace {

TEST(HeapTunablesTest, AddsWhatTheTunablesDoNotChooseAlready) {
    const std::string rest = "glibc.malloc.mmap_threshold=1073741824:glibc.malloc.trim_threshold=1073741824";
    const std::string all = "glibc.malloc.hugetlb=1:glibc.malloc.top_pad=33554432:" + rest;
    struct Case {
        std::optional<std::string> current;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {std::nullopt, all},
        {"", all},
        {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:" + all},
        {all, std::nullopt},
        // the user's own choices, off included, hold
        {"glibc.malloc.top_pad=0:glibc.malloc.hugetlb=0:" + rest, std::nullopt},
        {"glibc.malloc.hugetlb=0", "glibc.malloc.hugetlb=0:glibc.malloc.top_pad=33554432:" + rest},
        {"glibc.malloc.arena_max=2:glibc.malloc.top_pad=1:glibc.malloc.trim_threshold=0",
         "glibc.malloc.arena_max=2:glibc.malloc.top_pad=1:glibc.malloc.trim_threshold=0:glibc.malloc.hugetlb=1:"
         "glibc.malloc.mmap_threshold=1073741824"},
        // a longer name with the same beginning is another setting
        {"glibc.malloc.hugetlbx=1:xglibc.malloc.top_pad=0", "glibc.malloc.hugetlbx=1:xglibc.malloc.top_pad=0:" + all},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tunables_for_large_scenes(c.current ? c.current->c_str() : nullptr), c.expected)
            << c.current.value_or("(unset)");
}

}  // namespace
}  // namespace uvkhost
