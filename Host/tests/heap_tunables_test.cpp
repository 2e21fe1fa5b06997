#include "heap_tunables.h"

#include <gtest/gtest.h>

namespace uvkhost {
namespace {

TEST(HeapTunablesTest, AddsWhatTheTunablesDoNotChooseAlready) {
    constexpr const char* both = "glibc.malloc.hugetlb=1:glibc.malloc.top_pad=33554432";
    struct Case {
        const char* current;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {nullptr, both},
        {"", both},
        {"glibc.malloc.arena_max=2", std::string("glibc.malloc.arena_max=2:") + both},
        {both, std::nullopt},
        // the user's own choices, off included, hold
        {"glibc.malloc.top_pad=0:glibc.malloc.hugetlb=0", std::nullopt},
        {"glibc.malloc.hugetlb=0", "glibc.malloc.hugetlb=0:glibc.malloc.top_pad=33554432"},
        {"glibc.malloc.arena_max=2:glibc.malloc.top_pad=1", "glibc.malloc.arena_max=2:glibc.malloc.top_pad=1:"
                                                            "glibc.malloc.hugetlb=1"},
        // a longer name with the same beginning is another setting
        {"glibc.malloc.hugetlbx=1:xglibc.malloc.top_pad=0",
         std::string("glibc.malloc.hugetlbx=1:xglibc.malloc.top_pad=0:") + both},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tunables_for_large_scenes(c.current), c.expected) << (c.current ? c.current : "(unset)");
}

}  // namespace
}  // namespace uvkhost
