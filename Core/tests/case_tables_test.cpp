/*
 * Tests for the 16-bit case tables: to_lower_char, simple_case_fold, and utf8_tolower in both its
 * std::string and InlineString forms. Scans over all 65536 code units fix how many units each
 * table changes. The folding table is checked unit by unit against the system's CaseFolding.txt,
 * with six added pairs. The utf8_tolower tests run under a UTF-8 locale to show that the result
 * comes only from the table and ASCII rules.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "kx/utf8.h"

// Counts every code unit whose lower form differs from itself; the table changes exactly 665.
TEST(ToLowerChar, TableHolds665UpperCaseUnits) {
    int changed = 0;
    for (std::uint32_t u = 0; u <= 0xFFFF; ++u) changed += to_lower_char(static_cast<char16_t>(u)) != u;
    EXPECT_EQ(changed, 665);
}

// The cases cover the edges of ranges ('@' and '[' beside A–Z), the members an every-other-unit
// range skips (U+0101 stays), gaps inside blocks (U+00D7, U+03A2), and units the table leaves
// alone (U+0130, U+1E9E, titlecase U+01C5).
TEST(ToLowerChar, RangesStepsAndSingleEntries) {
    struct Case {
        char16_t upper;
        char16_t lower;
    };
    const Case cases[] = {
        {u'A', u'a'}, {u'Z', u'z'}, {u'a', u'a'}, {u'@', u'@'}, {u'[', u'['},
        {u'\u00C0', u'\u00E0'}, {u'\u00D7', u'\u00D7'}, {u'\u00DE', u'\u00FE'}, {u'\u00DF', u'\u00DF'},
        {u'\u0100', u'\u0101'}, {u'\u0101', u'\u0101'}, {u'\u0130', u'\u0130'}, {u'\u0178', u'\u00FF'},
        {u'\u018E', u'\u0258'}, {u'\u01B1', u'\u028A'}, {u'\u01C4', u'\u01C6'}, {u'\u01C5', u'\u01C5'},
        {u'\u01F2', u'\u01F2'}, {u'\u0216', u'\u0217'}, {u'\u0218', u'\u0218'}, {u'\u0386', u'\u03AC'},
        {u'\u03A2', u'\u03A2'}, {u'\u040D', u'\u040D'}, {u'\u0410', u'\u0430'}, {u'\u10A0', u'\u10D0'},
        {u'\u10C5', u'\u10F5'}, {u'\u1E94', u'\u1E95'}, {u'\u1E9E', u'\u1E9E'}, {u'\u1F59', u'\u1F51'},
        {u'\u1F5A', u'\u1F5A'}, {u'\u1F5F', u'\u1F57'}, {u'\u24B6', u'\u24D0'}, {u'\u24CF', u'\u24E9'},
        {u'\uFF21', u'\uFF41'}, {u'\uFF3A', u'\uFF5A'}, {u'\uFF3B', u'\uFF3B'},
    };
    // On failure, prints the upper code unit in hex.
    for (const Case& c : cases) EXPECT_EQ(to_lower_char(c.upper), c.lower) << std::hex << int(c.upper);
}

// A page is the high byte of the unit (U+1E9E is page 0x1E); folding changes 1200 units spread
// over the 19 pages listed.
TEST(SimpleCaseFold, TableCountAndPages) {
    int changed = 0;
    std::set<int> pages;
    for (std::uint32_t u = 0; u <= 0xFFFF; ++u) {
        if (simple_case_fold(static_cast<char16_t>(u)) != u) {
            ++changed;
            pages.insert(static_cast<int>(u >> 8));
        }
    }
    EXPECT_EQ(changed, 1200);
    EXPECT_EQ(pages, (std::set<int>{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x10, 0x13, 0x1C, 0x1E, 0x1F, 0x21, 0x24,
                                    0x2C, 0xA6, 0xA7, 0xAB, 0xFB, 0xFF}));
}

// The six seeded pairs stand for folds the installed file may lack; an entry the file does list
// for the same code replaces its seed.
TEST(SimpleCaseFold, MatchesTheUnicodeDataAndLaterAdditions) {
    std::map<std::uint32_t, std::uint32_t> expected = {
        {0xFB05, 0xFB06}, {0x1C89, 0x1C8A}, {0xA7CB, 0x0264}, {0xA7CC, 0xA7CD}, {0xA7DA, 0xA7DB}, {0xA7DC, 0x019B},
    };
    std::ifstream data("/usr/share/unicode/CaseFolding.txt");
    ASSERT_TRUE(data) << "package unicode-data is missing";
    for (std::string line; std::getline(data, line);) {
        // Drops the trailing comment so that only the semicolon-separated fields are left.
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string code, status, target;
        if (!std::getline(fields, code, ';') || !std::getline(fields, status, ';') ||
            !std::getline(fields, target, ';'))
            continue;
        // Only status C and S make up simple folding, so F and T lines are skipped; each field
        // keeps the space that follows its semicolon.
        if (status != " C" && status != " S") continue;
        std::uint32_t from = std::stoul(code, nullptr, 16);
        // Code points above U+FFFF are skipped, because the function takes a single char16_t.
        if (from <= 0xFFFF) expected[from] = std::stoul(target, nullptr, 16);
    }
    for (std::uint32_t u = 0; u <= 0xFFFF; ++u) {
        auto found = expected.find(u);
        std::uint32_t folded = found == expected.end() ? u : found->second;
        // ASSERT stops at the first mismatch, rather than flooding the output for all 65536 units.
        ASSERT_EQ(simple_case_fold(static_cast<char16_t>(u)), folded) << std::hex << u;
    }
    // U+0130 has only full or Turkic folds, so it stays; U+1E9E folds simply to U+00DF; a lone
    // surrogate passes through unchanged.
    EXPECT_EQ(simple_case_fold(u'\u0130'), u'\u0130');
    EXPECT_EQ(simple_case_fold(u'\u1E9E'), u'\u00DF');
    EXPECT_EQ(simple_case_fold(u'\u00B5'), u'\u03BC');
    EXPECT_EQ(simple_case_fold(u'\xD83D'), u'\xD83D');
}

// Two- and three-byte sequences are lowered through the table, and four-byte sequences are copied
// unchanged. A stray continuation byte becomes '?', and a lead byte cut off at the end is dropped.
TEST(Utf8Tolower, TableThenAsciiOnlyWhateverTheLocale) {
    struct Case {
        const char* text;
        const char* lower;
    };
    const Case cases[] = {
        {"\xC3\x80" "BC", "\xC3\xA0" "bc"},
        {"\xE2\x92\xB6", "\xE2\x93\x90"},
        {"C:\\Models\\TANK_Dummy01.UVK", "c:\\models\\tank_dummy01.uvk"},
        {"\xD0\x9C\xD0\x9E\xD0\x94\xD0\x95\xD0\x9B\xD0\xAC", "\xD0\xBC\xD0\xBE\xD0\xB4\xD0\xB5\xD0\xBB\xD1\x8C"},
        {"A\xF0\x9F\x98\x80" "B", "a\xF0\x9F\x98\x80" "b"},
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\x80"},  // U+10400 has a lower case, but above U+FFFF nothing changes
        {"\xC8\x98\xC4\xB0\xE1\xBA\x9E", "\xC8\x98\xC4\xB0\xE1\xBA\x9E"},  // U+0218 U+0130 U+1E9E: not in the table
        {"A\x80" "B", "a?b"},
        {"AB\xC3", "ab"},
        {"", ""},
    };
    // The test needs the en_US.UTF-8 locale to be installed; afterwards it goes back to "C" so
    // that later tests are unaffected.
    ASSERT_NE(std::setlocale(LC_ALL, "en_US.UTF-8"), nullptr);
    for (const Case& c : cases) EXPECT_EQ(utf8_tolower(c.text), c.lower) << c.text;
    std::setlocale(LC_ALL, "C");
}

// Converting into an InlineString replaces its old content. A 300-plus-byte path no longer fits in
// 16 bytes, so it moves out of inline storage, yet it gives the same text as the std::string form
// and stays null-terminated.
TEST(Utf8Tolower, InlineFormReplacesTheContentAndGrowsPastItsRoom) {
    kx::InlineString<16> lower;
    lower.assign("previous text", 13);
    utf8_tolower("\xC3\x80" "B", lower);
    EXPECT_EQ(lower.view(), "\xC3\xA0" "b");
    EXPECT_TRUE(lower.is_inline());

    std::string long_path = "C:\\MODELS\\" + std::string(300, 'X') + "\\\xD0\x9C.UVK";
    utf8_tolower(long_path.c_str(), lower);
    EXPECT_FALSE(lower.is_inline());
    EXPECT_EQ(lower.view(), utf8_tolower(long_path.c_str()));
    EXPECT_EQ(lower.c_str()[lower.size()], '\0');
}
