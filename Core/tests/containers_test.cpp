/*
 * Checks the kx containers. Each misuse of front, back, indexing or at must throw
 * std::out_of_range with a fixed message, and valid use must behave as the standard containers do.
 * This covers vector, string, deque, array, span and unordered_map. The misuse table pairs each
 * access with its expected text, so a new case needs only one row.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "kx/containers.h"

namespace {

// One table row: what labels the case for SCOPED_TRACE, access performs the bad access, and text
// is the exact what() expected.
struct Misuse {
    const char* what;
    std::function<void()> access;
    const char* text;
};

}  // namespace

TEST(CheckedContainers, MisuseThrowsOutOfRangeWithTheSystemsText) {
    kx::vector<int> empty_vector;
    const kx::vector<int> three{1, 2, 3};
    kx::string empty_string;
    kx::string word = "abc";
    kx::deque<int> empty_deque;
    kx::array<float, 27> format{};
    const kx::array<float, 27>& const_format = format;
    int raw[2] = {1, 2};
    kx::span<int> view(raw, 2);
    kx::span<int> empty_view;
    kx::unordered_map<std::string, int> map{{"a", 1}};
    const auto& const_map = map;

    // Both const and non-const overloads are listed. The array has 27 elements, so 27 is its first
    // invalid index, and word[4] is one past the terminating NUL of "abc".
    const Misuse cases[] = {
        {"vector front", [&] { empty_vector.front(); }, "Call front() on empty vector."},
        {"vector back", [&] { empty_vector.back(); }, "Call back() on empty vector."},
        {"const vector front", [&] { static_cast<const kx::vector<int>&>(empty_vector).front(); },
         "Call front() on empty vector."},
        {"vector index", [&] { (void)three[3]; }, "invalid vector subscript"},
        {"vector at", [&] { (void)three.at(3); }, "invalid vector subscript"},
        {"empty vector index", [&] { (void)empty_vector[0]; }, "invalid vector subscript"},
        {"string front", [&] { empty_string.front(); }, "Call front() on empty string."},
        {"string back", [&] { empty_string.back(); }, "Call back() on empty string."},
        {"string at end", [&] { (void)word.at(3); }, "invalid string position"},
        {"string index past NUL", [&] { (void)word[4]; }, "invalid string position"},
        {"deque front", [&] { empty_deque.front(); }, "Call front() on empty deque."},
        {"array index", [&] { (void)format[27]; }, "kx::array: index out of range"},
        {"const array at", [&] { (void)const_format.at(27); }, "kx::array: index out of range"},
        {"view index", [&] { (void)view[2]; }, "Expected idx < size()"},
        {"view front", [&] { (void)empty_view.front(); }, "Expected !empty()"},
        {"view back", [&] { (void)empty_view.back(); }, "Expected !empty()"},
        {"map at", [&] { map.at("b"); }, "invalid unordered_map<K, T> key"},
        {"const map at", [&] { (void)const_map.at("b"); }, "invalid unordered_map<K, T> key"},
    };
    for (const Misuse& c : cases) {
        // Labels any failure in this iteration with the case name.
        SCOPED_TRACE(c.what);
        try {
            c.access();
            // Reached only when access returns normally. An exception of another type escapes the
            // loop and fails the whole test.
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

TEST(CheckedContainers, ValidAccessBehavesAsTheStandardContainers) {
    kx::vector<int> v{1, 2, 3};
    v[1] = 20;
    v.push_back(4);
    EXPECT_EQ(v.front(), 1);
    EXPECT_EQ(v.back(), 4);
    EXPECT_EQ(v.at(1), 20);

    kx::vector<bool> flags(2);
    flags[1] = true;
    EXPECT_TRUE(flags.back());
    // vector<bool> indexing is checked too, so index 2 of a two-element vector throws.
    EXPECT_THROW(flags[2], std::out_of_range);

    kx::string s = "ab";
    s += "c";
    // Index size() reads the terminating NUL instead of throwing. "abc" has size 3, so s[3] is
    // '\0', while index 4 throws as in the misuse table.
    EXPECT_EQ(s[3], '\0');
    EXPECT_EQ(s.back(), 'c');
    EXPECT_EQ(s, "abc");
    kx::string joined = s + "d";
    EXPECT_EQ(joined, "abcd");

    kx::array<int, 3> a{{7, 8, 9}};
    EXPECT_EQ(a[2], 9);
    EXPECT_EQ(a.size(), 3u);

    int raw[3] = {4, 5, 6};
    kx::span<int> view(raw);
    EXPECT_EQ(view.front(), 4);
    EXPECT_EQ(view.back(), 6);

    // kx::string serves as the key of both kx::unordered_map and kx::unordered_set.
    kx::unordered_map<kx::string, int> map;
    map[kx::string("k")] = 5;
    EXPECT_EQ(map.at(kx::string("k")), 5);
    kx::unordered_set<kx::string> set{kx::string("x")};
    EXPECT_EQ(set.count(kx::string("x")), 1u);
}
