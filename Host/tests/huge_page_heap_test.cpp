#include "huge_page_heap.h"

#include <gtest/gtest.h>

namespace uvkhost {
namespace {

TEST(HugePageHeapTest, AddsTheSettingUnlessTheTunablesAlreadyChoose) {
    struct Case {
        const char* current;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {nullptr, "glibc.malloc.hugetlb=1"},
        {"", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.hugetlb=1", std::nullopt},
        // the user's own choice, off included, holds
        {"glibc.malloc.hugetlb=0", std::nullopt},
        {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2", std::nullopt},
        // a longer name with the same beginning is another setting
        {"glibc.malloc.hugetlbx=1", "glibc.malloc.hugetlbx=1:glibc.malloc.hugetlb=1"},
        {"xglibc.malloc.hugetlb=0", "xglibc.malloc.hugetlb=0:glibc.malloc.hugetlb=1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tunables_with_huge_pages(c.current), c.expected) << (c.current ? c.current : "(unset)");
}

}  // namespace
}  // namespace uvkhost
