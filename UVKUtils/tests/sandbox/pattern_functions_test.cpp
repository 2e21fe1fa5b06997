// The pattern functions of the sandbox's state against Lua 5.1's own, kept beside them in the same state: generated
// subjects, patterns and replacements of every kind, and the cases Lua 5.1 treats in its own way, each given the
// same results and errors, outside a bounded call and inside one. Then what only the sandbox's matcher does: it stops
// at its nesting limit, on the smallest of stacks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "../support/pattern_comparison.h"
#include "user_text_sandbox.h"
#include "win32.h"

namespace {

using ::testing::EndsWith;
using pattern_comparison::Arg;
using pattern_comparison::Call;
using pattern_comparison::Nil;
using pattern_comparison::TwoLibraries;
using pattern_comparison::describe;

// Random pieces of subjects, patterns and replacements, the same sequence on every machine.
class Generator {
public:
    explicit Generator(std::uint32_t seed) : random_(seed) {}

    int below(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }
    template <std::size_t N>
    const char* oneOf(const char* const (&choices)[N]) {
        return choices[below(static_cast<int>(N))];
    }

    std::string subject() {
        static constexpr char kLiteral[] = "aaabbc  AZ09_().%[]-^$\0\n\xE9";
        static const std::string kBytes(kLiteral, sizeof kLiteral - 1);
        std::string s;
        for (int n = below(13); n > 0; --n)
            s += kBytes[static_cast<std::size_t>(below(static_cast<int>(kBytes.size())))];
        return s;
    }

    // A single-character item: a byte, any byte, a class or a set.
    std::string single() {
        static const char* const kItems[] = {"a", "b", "c", " ", "(", "]", "-", "^", "$", "\xE9", ".", ".", "%a",
                                             "%d", "%s", "%w", "%p", "%u", "%l", "%x", "%c", "%z", "%A", "%S",
                                             "%W", "%.", "%%", "%(", "%]", "%g", "%G"};
        if (below(5) == 0)
            return set();
        return oneOf(kItems);
    }

    std::string set() {
        static const char* const kMembers[] = {"a", "b", "a-c", "%a", "%d", "%s", "]", "-", "^", "%]", "z-a", "%",
                                               "_"};
        std::string s = below(3) == 0 ? "[^" : "[";
        for (int n = 1 + below(3); n > 0; --n)
            s += oneOf(kMembers);
        return s + "]";
    }

    std::string item() {
        static const char* const kQuantifiers[] = {"", "", "", "*", "+", "-", "?"};
        switch (below(14)) {
            case 0: return "(";
            case 1: return ")";
            case 2: return "()";
            case 3: return oneOf({"%b()", "%bab", "%b", "%b(", "%bxx"});
            case 4: return below(4) == 0 ? std::string("%f") + oneOf({"a", "", "[%a"}) : "%f" + set();
            case 5: return oneOf({"%1", "%2", "%3", "%0", "%9"});
            case 6: return oneOf({"[", "[^", "%", "[a", "[%"});
            default: return single() + oneOf(kQuantifiers);
        }
    }

    std::string pattern() {
        std::string p = below(4) == 0 ? "^" : "";
        for (int n = below(7); n > 0; --n)
            p += item();
        if (below(5) == 0)
            p += "$";
        if (below(20) == 0)
            p.insert(static_cast<std::size_t>(below(static_cast<int>(p.size()) + 1)), 1, '\0');
        return p;
    }

    std::string replacement() {
        static const char* const kPieces[] = {"x", "-", "%0", "%1", "%2", "%3", "%%", "%a", "%", "\\", "%1%1"};
        std::string r;
        for (int n = below(4); n > 0; --n)
            r += oneOf(kPieces);
        return r;
    }

    Arg position() {
        if (below(2) == 0)
            return Nil{};
        return static_cast<double>(below(31) - 15);
    }

    Arg count() {
        static const Arg kCounts[] = {Nil{}, Nil{}, 0.0, 1.0, 2.0, -1.0, std::string("2"), 1.5};
        return kCounts[below(8)];
    }

    // A value of any kind where the functions read a string.
    Arg anything() {
        switch (below(6)) {
            case 0: return Nil{};
            case 1: return static_cast<double>(below(200)) / 8;
            case 2: return below(2) == 0;
            default: return subject();
        }
    }

private:
    std::mt19937 random_;
};

struct Family {
    const char* name;
    Call (*make)(Generator&);
};

const Family kFamilies[] = {
    {"find", [](Generator& g) { return Call{"find", {g.subject(), g.pattern(), g.position()}}; }},
    {"find, plain or not",
     [](Generator& g) {
         return Call{"find", {g.subject(), g.subject(), g.position(), g.below(3) == 0 ? Arg(Nil{}) : Arg(g.below(2) == 0)}};
     }},
    {"match", [](Generator& g) { return Call{"match", {g.subject(), g.pattern(), g.position()}}; }},
    {"gmatch", [](Generator& g) { return Call{"gmatch", {g.subject(), g.pattern()}}; }},
    {"gsub with a string",
     [](Generator& g) { return Call{"gsub", {g.subject(), g.pattern(), g.replacement(), g.count()}}; }},
    {"gsub with a function or a table",
     [](Generator& g) {
         return Call{"gsub", {g.subject(), g.pattern(), -1.0 - g.below(8), g.count()}};
     }},
    {"arguments of every kind",
     [](Generator& g) {
         static const char* const kKinds[] = {"find", "match", "gmatch", "gsub"};
         return Call{g.oneOf(kKinds), {g.anything(), g.anything(), g.anything(), g.anything()}};
     }},
};

class PatternFunctionsTest : public ::testing::TestWithParam<bool> {
protected:
    TwoLibraries libraries_;
};

TEST_P(PatternFunctionsTest, GiveLuaResultsForGeneratedSubjectsPatternsAndReplacements) {
    const bool bounded = GetParam();
    for (const Family& family : kFamilies) {
        Generator generator(20261217);
        int differing = 0;
        for (int i = 0; i < 3000 && differing < 5; ++i) {
            const Call call = family.make(generator);
            const std::string difference = libraries_.differences(call, bounded);
            if (!difference.empty()) {
                ++differing;
                ADD_FAILURE() << family.name << ": " << describe(call) << "\n" << difference;
            }
        }
    }
}

// What Lua 5.1 does in its own way, each case once.
TEST_P(PatternFunctionsTest, GiveLuaResultsWhereLua51HasItsOwnWays) {
    const std::string nul(1, '\0');
    const std::string thirtyTwo = [] {
        std::string p;
        for (int i = 0; i < 32; ++i)
            p += "(a)";
        return p;
    }();
    const Call calls[] = {
        // A pattern ends at its first NUL; a plain search reads it whole.
        {"find", {"a" + nul + "b", "a" + nul + "b"}},
        {"find", {"a" + nul + "b", "a" + nul + "."}},
        {"match", {"a" + nul + "b", "%z"}},
        {"gsub", {"abc", "b", "%"}},
        {"gsub", {"abc", "", "-"}},
        {"gsub", {"abc", "^", "x"}},
        {"gsub", {"abc", "$", "x"}},
        {"gsub", {"abc", "^b", "x"}},
        {"gsub", {"hello world", "%w+", "%0 %0", 1.0}},
        {"gsub", {"hello world", "(o)", "[%1]", 0.0}},
        {"gsub", {"abc", "%w", "%1"}},
        {"gsub", {"abc", "(b)", "%2"}},
        {"gsub", {"abc", "b", 5.0}},
        {"gsub", {"abc", "b", "x", "y"}},
        {"gsub", {"abc", "b", true}},
        {"gsub", {"abc", "b"}},
        {"gsub", {"a b c", "%a", -7.0}},
        {"gsub", {"abc", "(a)(b)", -1.0}},
        {"gsub", {"abc", "()", -1.0}},
        {"gsub", {"abc", "%w", -4.0}},
        // Positions past either end.
        {"find", {"abc", "b", 10.0}},
        {"find", {"abc", "", 10.0}},
        {"find", {"abc", "", -10.0}},
        {"match", {"abc", "()", 4.0}},
        {"find", {"abc", "c", -1.0}},
        // '^' anchors find, match and gsub; gmatch reads it as itself.
        {"gmatch", {"^a^a", "^a"}},
        {"gmatch", {"abc", ""}},
        {"gmatch", {"k=v, x=y", "(%w+)=(%w+)"}},
        {"match", {"  x  ", "^%s*(.-)%s*$"}},
        // Captures: 32 at most, unfinished or unopened ones, positions, back-references.
        {"match", {std::string(32, 'a'), thirtyTwo}},
        {"match", {std::string(33, 'a'), thirtyTwo + "(a)"}},
        {"match", {"abc", "(a"}},
        {"match", {"abc", "a)"}},
        {"match", {"abc", "()%1"}},
        {"match", {"abcabc", "(abc)%1"}},
        {"match", {"abcabd", "(abc)%1"}},
        {"match", {"aa", "(a)%0"}},
        // Malformed patterns, raised only where the matcher reaches them.
        {"match", {"abc", "%"}},
        {"match", {"abc", "[a"}},
        {"match", {"xbc", "a["}},
        {"match", {"abc", "%f"}},
        {"match", {"abc", "%fa"}},
        {"match", {"abc", "%b"}},
        {"match", {"abc", "%ba"}},
        // Frontiers and balances at the subject's ends.
        {"gsub", {"THE (quick) fox", "%f[%a]%a+", "X"}},
        {"find", {"hello", "%f[%z]"}},
        {"find", {"hello", "%f[%a]"}},
        {"match", {"x(a(b)c)y", "%b()"}},
        {"match", {"((", "%b()"}},
        {"match", {"[]]", "[]]+"}},
        {"match", {"a-b", "[a-]+"}},
        // Numbers where strings are read, and the reverse.
        {"find", {12345.0, 3.0}},
        {"gsub", {12.5, "%.", ","}},
        {"find", {"abc", "b", "2"}},
        {"find", {"abc", "b", "x"}},
        {"find", {Nil{}, "b"}},
        {"gmatch", {"abc"}},
    };
    for (const Call& call : calls)
        EXPECT_EQ(libraries_.differences(call, GetParam()), "") << describe(call);
}

// The deepest a pattern may nest, against Lua 5.1 which has no limit: 199 optional items that each match nest 200
// levels.
TEST_P(PatternFunctionsTest, GiveLuaResultsUpToTheNestingLimit) {
    std::string optional, lazy, captured;
    for (int i = 0; i < 199; ++i) {
        optional += "a?";
        lazy += "a-";
    }
    for (int i = 0; i < 31; ++i)
        captured += "(a*";
    captured += std::string(31, ')');
    for (const std::string& pattern : {optional, lazy, captured})
        EXPECT_EQ(libraries_.differences({"match", {std::string(199, 'a'), pattern}}, GetParam()), "");
}

INSTANTIATE_TEST_SUITE_P(OutsideAndInsideABoundedCall, PatternFunctionsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Bounded" : "Unbounded"; });

// Runs `chunk` in a state with the sandbox's libraries on a thread of a quarter of a mebibyte of stack, less than any
// thread texts run on; answers its error, or "" when it ran.
std::string runOnSmallStack(const std::string& chunk) {
    struct Job {
        const std::string& chunk;
        std::string error;
    } job{chunk, {}};
    auto body = [](LPVOID parameter) -> DWORD {
        auto& job = *static_cast<Job*>(parameter);
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        lu::sandbox::install(L);
        if (luaL_dostring(L, job.chunk.c_str()) != 0)
            job.error = lua_tostring(L, -1);
        lua_close(L);
        return 0;
    };
    HANDLE thread = CreateThread(nullptr, 256 << 10, body, &job, 0, nullptr);
    EXPECT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return job.error;
}

// Each way the matcher nests, at its limit and one level past it, and a pattern of half a million items, on a small
// stack: the deepest run ends, the one past it stops with "pattern too complex".
TEST(PatternNestingTest, StopsAtItsLimitWithPatternTooComplexOnASmallStack) {
    const std::pair<const char*, const char*> kinds[] = {
        {"a?", "optional items"}, {"a*", "greedy repetitions"}, {"a-", "lazy repetitions"}, {"%a?", "classes"}};
    for (const auto& [item, name] : kinds) {
        const std::string limit = std::string("local s = ('a'):rep(300) local p = ('") + item + "'):rep(199) ";
        EXPECT_EQ(runOnSmallStack(limit + "assert(s:match(p))"), "") << name;
        EXPECT_EQ(runOnSmallStack(limit + "assert(select(2, s:gsub(p, '')) > 0)"), "") << name;
        const std::string past = std::string("local s = ('a'):rep(300) local p = ('") + item + "'):rep(200) ";
        EXPECT_THAT(runOnSmallStack(past + "s:match(p)"), EndsWith("\"]:1: pattern too complex")) << name;
    }
    EXPECT_THAT(
        runOnSmallStack("local s = ('a'):rep(2^19) for w in s:gmatch('([^x]' .. ('a?'):rep(2^19) .. '[x]+)') do end"),
        EndsWith("\"]:1: pattern too complex"));
    EXPECT_EQ(runOnSmallStack("local t = {} for i = 1, 31 do t[i] = '(a*' end "
                              "assert(('a'):rep(40):match(table.concat(t) .. ('a*'):rep(100) .. (')'):rep(31)))"),
              "");
}

}  // namespace
