/*
 * Tests normalize_path, which turns backslashes into slashes, folds runs of separators, drops "."
 * segments and resolves ".." against a preceding name. Leading ".." segments are kept in both
 * relative and rooted paths. It reads only the bytes of the given view, stops at an embedded NUL
 * and writes '?' for bytes that are not valid UTF-8. With the lower flag it also lowercases
 * letters across UTF-8. The result replaces whatever the output string held.
 * strip_trailing_slashes removes trailing separators unless the text is only separators.
 */
#include <gtest/gtest.h>

#include <string>

#include "kx/path.h"

namespace {

struct Case {
    const char* path;
    const char* expected;
};

std::string normalized(std::string_view path, bool lower = false) {
    // Starts with "stale" to prove that the result replaces the old contents instead of being
    // appended to them.
    std::string out = "stale";
    normalize_path(path, out, lower);
    return out;
}

}  // namespace

TEST(NormalizePath, FoldsSeparatorsDotsAndParents) {
    const Case cases[] = {
        {"C:\\Dir\\\\Sub\\.\\File.TXT", "C:/Dir/Sub/File.TXT"},
        {"a/b/../c", "a/c"},
        {"../a", "../a"},
        {"../../a", "../../a"},
        {"a/./", "a/"},
        {"a/.", "a"},
        {".", ""},
        {"./", ""},
        {"/./", "/"},
        {"/", "/"},
        {"\\\\", "/"},
        {"a/.git/..", "a"},
        {"\\\\server\\share\\", "/server/share/"},
        {"..x/y", "..x/y"},
        {"a/..x/../b", "a/b"},
        {"...", "..."},
        {"a/b/c/../../d", "a/d"},
        {"", ""},
        // A relative result stays relative and a rooted one keeps its root.
        {"x/../../a", "../a"},
        {"a/../", ""},
        {"a/../b", "b"},
        {"/a/..", "/"},
        {"/a/../", "/"},
        {"/a/../b", "/b"},
        {"/../a", "/../a"},
        {"../", "../"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalized(c.path), c.expected) << c.path;
}

TEST(NormalizePath, LowerCasesNamesOnly) {
    const Case cases[] = {
        {"C:\\Dir\\\\Sub\\.\\File.TXT", "c:/dir/sub/file.txt"},
        {"\xC3\x84RGER/\xD0\x96", "\xC3\xA4rger/\xD0\xB6"},                    // U+00C4, U+0416
        {"\xF0\x90\x90\x80x/Y", "\xF0\x90\x90\x80x/y"},                        // U+10400 stays whole
        {"A\xFF/B", "a?/b"},  // a bad byte, and the separator after it survives
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalized(c.path, true), c.expected) << c.path;
    // Without the lower flag, a valid non-ASCII letter is left as it is.
    EXPECT_EQ(normalized("\xC3\x84", false), "\xC3\x84");
}

TEST(NormalizePath, ReadsOnlyTheGivenBytes) {
    const char text[] = "dir/sub/../file.txt/more";
    // The first 14 bytes are "dir/sub/../fil".
    EXPECT_EQ(normalized(std::string_view(text, 14)), "dir/fil");
    // The embedded NUL ends the path.
    EXPECT_EQ(normalized(std::string_view("ab\0cd", 5)), "ab");
    // A sequence cut by the end of the view is not completed from the bytes behind it.
    const char cut[] = "a\xC3\xA4";
    EXPECT_EQ(normalized(std::string_view(cut, 2)), "a?");
}

TEST(NormalizePath, InlineStringFormKeepsShortPathsInline) {
    kx::InlineString<256> out;
    out.assign("stale", 5);
    normalize_path("C:\\Models\\..\\Tank.UVK", out, true);
    EXPECT_EQ(out.view(), "c:/tank.uvk");
    EXPECT_TRUE(out.is_inline());

    std::string long_path;
    for (int i = 0; i < 40; ++i)
        long_path += "segment" + std::to_string(i) + "\\";
    normalize_path(long_path, out, false);
    // Only separators change here, so the size stays the same. The result is longer than the
    // 256-byte inline buffer.
    EXPECT_EQ(out.size(), long_path.size());
    EXPECT_EQ(out.view().substr(0, 18), "segment0/segment1/");
}

TEST(StripTrailingSlashes, CutsSeparatorRunsButNeverEverything) {
    const Case cases[] = {
        {"dir\\//", "dir"}, {"/", "/"}, {"\\\\/", "\\\\/"}, {"", ""}, {"a/b", "a/b"}, {"/a/", "/a"},
    };
    for (const auto& c : cases) {
        kx::InlineString<16> text;
        text.assign(c.path, std::char_traits<char>::length(c.path));
        strip_trailing_slashes(text);
        EXPECT_EQ(text.view(), c.expected) << c.path;
    }
}
