#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "kx/exception.h"
#include "params_lua_wrapper.h"
#include "params_parser.h"
#include "../support/recording_handler.h"
#include "user_text_sandbox.h"
#include "work_rates.h"
#include "../support/user_text_fixture.h"
#include "interpreter_view.h"
#include "user_text_budget.h"
#include "whole_collections.h"

namespace {

using Fields = UserTextTest::Fields;
using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The script's own functions may use everything the state offers.
constexpr const char* kPrivilegedAuxScript = R"lua(
function stamp() return {"float", type(os.time())} end
function swapped(s) return {"string", (s:gsub("a", "b"))} end
counter = 0
function count() counter = counter + 1; return counter end
)lua";

using SandboxTest = UserTextTest;

// Numbers whose hash in a table (the sum of the two 32-bit halves of the double) is the same modulo 2^bits - 1,
// the divisor of a table of 2^bits nodes, and spread modulo the divisors of the smaller sizes before it: inserting
// them is quick, but the rehash into 2^bits nodes puts them all in one chain and takes time that grows with the
// square of their count. Comma-separated, `count` of them.
std::string collidingNumbers(int bits, std::uint64_t count) {
    const std::uint64_t modulus = (std::uint64_t{1} << bits) - 1;
    const std::uint64_t sums = (std::uint64_t{1} << 32) / modulus;
    const std::uint64_t perSum = (count + sums - 1) / sums;
    std::string out;
    for (std::uint64_t n = 0, sum = 0; n < count; sum += modulus) {
        for (std::uint64_t high = 0; high < perSum && n < count; ++high, ++n) {
            const std::uint64_t low = (sum - 0x43300000 - high) & 0xFFFFFFFF;
            out += std::to_string((std::uint64_t{1} << 52) + (high << 32) + low) + ",";
        }
    }
    return out;
}

// The same keys, made and stored by the text as it runs.
std::string textStoringCollidingKeys(int bits) {
    return "a = (function() local m, t, sum, n = 2^" + std::to_string(bits) +
           " - 1, {}, 0, 0 local count = 2^" + std::to_string(bits - 1) +
           " + 1 local perSum = math.ceil(count / math.floor(2^32 / m)) "
           "while n < count do for high = 0, perSum - 1 do "
           "t[2^52 + high * 2^32 + (sum - 1127219200 - high) % 2^32] = true n = n + 1 end "
           "sum = sum + m end return n end)()";
}

// A text that compares a string of 2^bits bytes with itself, 201 times an instruction, for ever.
std::string textComparingForEver(int bits) {
    std::string comparisons = "s < s";
    for (int i = 0; i < 200; ++i)
        comparisons += " or s < s";
    return "a = (function() local s = string.rep('x', 2^" + std::to_string(bits) + ") while true do local b = " +
           comparisons + " end end)()";
}

// Collation as in a common user locale, where comparing strings costs far more than in "C".
class UserCollation {
public:
    UserCollation() : saved_(std::setlocale(LC_COLLATE, nullptr)) {
        ok_ = std::setlocale(LC_COLLATE, "en_US.UTF-8") != nullptr;
    }
    ~UserCollation() { std::setlocale(LC_COLLATE, saved_.c_str()); }
    bool ok() const { return ok_; }

private:
    std::string saved_;
    bool ok_ = false;
};

TEST_F(SandboxTest, TextsReachNothingBeyondTheirLibraries) {
    const char* texts[] = {
        "a = os.execute('touch pwned')",
        "a = io.open('pwned', 'w')",
        "a = require('os')",
        "a = package.loaded.os",
        "a = debug.getregistry()",
        "a = loadstring('return 1')()",
        "a = load(function() end)",
        "a = dofile('x.lua')",
        "a = loadfile('x.lua')",
        "a = getfenv(1)",
        "a = setfenv(1, {})",
        "a = rawset({}, 1, 2)",
        "a = setmetatable({}, {})",
        "a = _G.os",
        "a = coroutine.create(print)",
    };
    for (const char* text : texts)
        EXPECT_THAT(parseError(text), StartsWith("Parser error:")) << text;
}

TEST_F(SandboxTest, InjectedStatementsRunInTheSandboxToo) {
    const std::string victim = drive_->posix("victim.txt");
    std::ofstream(victim) << "keep";
    const std::string text = "}; os.remove(\"" + victim + "\"); p={";
    EXPECT_THAT(parseError(text), HasSubstr("attempt to index global 'os' (a nil value)"));
    EXPECT_TRUE(std::filesystem::exists(victim));
}

TEST_F(SandboxTest, LibrariesAndAuxFunctionsStillWork) {
    useAuxScript(kPrivilegedAuxScript);
    EXPECT_EQ(
        parse("a = math.floor(2.7), b = string.rep('ab', 2), c = table.concat({1, 2}, '-'), d = ('x'):upper()"),
        (Fields{{"a", {"float", "2"}}, {"b", {"string", "abab"}}, {"c", {"string", "1-2"}}, {"d", {"string", "X"}}}));
    EXPECT_EQ(parse("t = stamp(), s = swapped('aXa')"), (Fields{{"t", {"float", "number"}}, {"s", {"string", "bXb"}}}));
    // Auxiliary globals persist in the script's environment from one parse to the next.
    EXPECT_EQ(parse("n = count()"), (Fields{{"n", {"float", "1"}}}));
    EXPECT_EQ(parse("n = count()"), (Fields{{"n", {"float", "2"}}}));
}

TEST_F(SandboxTest, EachTextStartsFromAFreshEnvironment) {
    EXPECT_EQ(parse("}; leaked = 5; string.rep = nil; vec3 = nil; p = {a = 1"), (Fields{{"a", {"float", "1"}}}));
    EXPECT_EQ(parse("a = leaked, b = string.rep('x', 2), v = vec3(1, 2, 3)"),
              (Fields{{"b", {"string", "xx"}}, {"v", {"vec3", "1", "2", "3"}}}));
}

TEST_F(SandboxTest, RunawayTextsStopWithAParseError) {
    const char* texts[] = {
        "a = (function() while true do end end)()",
        "a = (function() local function f() return f() end return f() end)()",
        "a = string.rep('xy', 2^29)",
        "a = ('x'):rep(2^30)",
        "a = (function() local t = {} for i = 1, 1e9 do t[i] = i end end)()",
        "a = (function() local s = 'x' while true do s = s .. s end end)()",
    };
    for (const char* text : texts)
        EXPECT_THAT(parseError(text), StartsWith("Parser error:")) << text;
    EXPECT_THAT(parseError("a = (function() while true do end end)()"), HasSubstr("too much work"));
    EXPECT_THAT(parseError("a = ('x'):rep(2^30)"), HasSubstr("not enough memory"));
    // The state is usable afterwards.
    EXPECT_EQ(parse("a = 1"), (Fields{{"a", {"float", "1"}}}));
}

// Each of these runs for hours when only Lua's own instructions are counted.
TEST_F(SandboxTest, LibraryLoopsThatRunInCStopByTheirWork) {
    const char* texts[] = {
        "a = (function() while true do string.rep('', 2147483647) end end)()",
        "a = (function() while true do ('' ):rep(2147483647) end end)()",
        "a = (function() local t = {} for i = 1, 2^17 do t[i] = i end while true do table.sort(t) end end)()",
        "a = (function() local t = {} for i = 1, 2^17 do t[i] = i end "
        "while true do table.sort(t, function(x, y) return x < y end) end end)()",
        "a = (function() local t = {} for i = 1, 2^17 do t[i] = '' end while true do table.concat(t) end end)()",
        "a = (function() local t = {} for i = 1, 2^16 do t[i] = i end "
        "while true do table.insert(t, 1, 0) table.remove(t, 1) end end)()",
        "a = (function() local t = {} for i = 1, 2^17 do t[i] = i end while true do table.maxn(t) end end)()",
        "a = (function() local t = {} for i = 1, 2^17 do t[i] = i end "
        "while true do table.foreachi(t, math.randomseed) end end)()",
        "a = (function() local s = string.rep('x', 2^20) while true do local b = s < s end end)()",
    };
    for (const char* text : texts)
        EXPECT_THAT(parseError(text), AllOf(StartsWith("Parser error:"), HasSubstr("too much work"))) << text;
    EXPECT_EQ(parse("a = 1"), (Fields{{"a", {"float", "1"}}}));
}

// What one instruction does to a value runs to its end, so no value may be large enough to keep it long, and each
// instruction is charged what it may do to the values it can reach.
TEST_F(SandboxTest, NoSingleInstructionKeepsATextRunningPastTheBound) {
    UserCollation collation;
    ASSERT_TRUE(collation.ok());
    const std::pair<std::string, const char*> cases[] = {
        // Stored as the text runs: the chain all keys share at the last size is walked by the rehash into it. A
        // table of 2^18 nodes is beyond the largest block, and the keys never share a chain at the sizes before.
        {textStoringCollidingKeys(14), "no error"},
        {textStoringCollidingKeys(18), "not enough memory"},
        // A long string a text may make, and one far longer, compared again and again.
        {textComparingForEver(20), "too much work"},
        {textComparingForEver(24), "not enough memory"},
    };
    for (const auto& [text, outcome] : cases)
        EXPECT_THAT(parseError(text), HasSubstr(outcome)) << text.substr(0, 80);
    EXPECT_EQ(parse("a = 1"), (Fields{{"a", {"float", "1"}}}));
}

// How a text run alone on shared work ended, the work it was charged and what it drew from the shared work.
struct Charged {
    int status;
    std::string error;
    bool stopped;
    double work;
    double drawn;

    bool operator==(const Charged&) const = default;
};

Charged runOnSharedWork(const std::string& text, lu::sandbox::SharedWork shared) {
    lua_State* L = paramsLuaWrapper()();
    const double before = shared.left + shared.perCall;
    lu::sandbox::pushEnvironment(L, paramsLuaWrapper().auxFunctions());
    const int status = lu::sandbox::loadAndRunIn(L, "p={" + text + "}", -1, nullptr, &shared);
    Charged charged{status, status ? lua_tostring(L, -1) : "", shared.lastStopped, shared.lastWork,
                    before - shared.left};
    lua_settop(L, 0);
    return charged;
}

// What a text may do on its own.
double ownWork(const std::string& text) { return lu::sandbox::textWork(("p={" + text + "}").size()); }

std::ostream& operator<<(std::ostream& out, const Charged& c) {
    return out << "status " << c.status << " '" << c.error << "' stopped " << c.stopped << " work " << c.work
               << " drawn " << c.drawn;
}

// What a call is charged never depends on the clock: a call stopped for too much work is charged all it was
// allowed, its own work and what it could draw, whether its work or the clock ran out.
TEST_F(SandboxTest, ACallDrawingOnSharedWorkIsChargedWhatItWasAllowedWhenStopped) {
    constexpr double kCall = lu::sandbox::kCallWork;
    JumpingClock clock;
    clock.offerJump();
    clock.setJumps(true);
    const std::string endless = "a = (function() while true do end end)()";
    const std::string jumping = "a = (function() while true do jump() end end)()";
    struct Case {
        std::string text;
        lu::sandbox::SharedWork shared;
        double drawn;
    };
    const Case cases[] = {
        // Stopped by the bound of a call, by the clock, and by what is left.
        {endless, {2.5 * kCall}, kCall - ownWork(endless)},
        {jumping, {2.5 * kCall}, kCall - ownWork(jumping)},
        {endless, {0.5 * kCall}, 0.5 * kCall},
        // What is left grows by a share as each call starts; nothing left, the text has its own work alone.
        {endless, {0, 1000}, 1000},
        {jumping, {0, 1000}, 1000},
        {endless, {0}, 0},
    };
    for (const Case& c : cases) {
        const Charged charged = runOnSharedWork(c.text, c.shared);
        EXPECT_THAT(charged.error, HasSubstr("too much work")) << c.text;
        EXPECT_TRUE(charged.stopped) << c.text;
        EXPECT_EQ(charged.drawn, c.drawn) << c.text;
        EXPECT_EQ(charged.work, ownWork(c.text) + c.drawn) << c.text;
    }
    // A call that ends is charged its work however long it took, and draws only what its own does not cover.
    const Charged within = runOnSharedWork("a = string.rep('x', 100), b = jump()", {kCall});
    EXPECT_EQ(within.status, 0);
    EXPECT_FALSE(within.stopped);
    EXPECT_GT(within.work, 0);
    EXPECT_EQ(within.drawn, 0);
    const std::string longer = "a = (function() for i = 1, 5000 do end return 1 end)()";
    const Charged beyond = runOnSharedWork(longer, {kCall});
    EXPECT_EQ(beyond.status, 0);
    EXPECT_GT(beyond.work, ownWork(longer));
    EXPECT_NEAR(beyond.drawn, beyond.work - ownWork(longer), 1e-3);
    EXPECT_THAT(runOnSharedWork(longer, {0}).error, HasSubstr("too much work"));
}

// Comparing strings takes time that grows with their length, far more under a user's collation than under "C",
// and a call is charged by the length however long it took. Each run has a new state, so that what the state
// keeps from earlier runs cannot change what the collector does.
TEST_F(SandboxTest, ComparingStringsIsChargedByTheirLengthNotTheirTime) {
    JumpingClock clock;
    auto runAlone = [&](const std::string& text) {
        paramsLuaWrapper().close();
        clock.offerJump();
        return runOnSharedWork(text, {lu::sandbox::kCallWork});
    };
    auto comparing = [](int bits) {
        return "a = (function() local s, b = string.rep('x', 2^" + std::to_string(bits) +
               ") jump() for i = 1, 20 do b = s < s end return 1 end)()";
    };
    const Charged inC = runAlone(comparing(16));
    ASSERT_EQ(inC.status, 0) << inC.error;
    EXPECT_GT(inC.work, 100 * runAlone(comparing(8)).work);
    // A long constant compared is charged its bytes; one only stored is not.
    const std::string constant = "'" + std::string(1 << 16, 'y') + "'";
    EXPECT_GT(runAlone("a = " + constant + " < 'z'").work - runAlone("a = " + constant + ", b = 'z'").work,
              double(1 << 16) / 8);

    UserCollation collation;
    ASSERT_TRUE(collation.ok());
    EXPECT_EQ(runAlone(comparing(16)), inC);
    clock.setJumps(true);
    EXPECT_EQ(runAlone(comparing(16)), inC);
}

// The library copies and compares bytes whether or not it allocates: a string it makes that the state already
// holds (here every result and piece is kept) costs its bytes as a new one does. Each call is made from a small
// function of its own, and the strings are kept out of the registers of the loop that makes the calls.
TEST_F(SandboxTest, LibraryFunctionsAreChargedTheBytesTheyWriteWhetherOrNotTheyAllocate) {
    const char* calls[] = {
        "string.rep('x', N)", "data.s:upper()",      "data.s:lower()",
        "data.s:reverse()",   "table.concat(data.t)", "string.format('%s', data.s)",
        "data.s:sub(1)",      "local r = data.s .. ''",
    };
    for (const char* call : calls) {
        auto repeating = [&](int bytes) {
            const std::string text =
                "a = (function() local N = " + std::to_string(bytes) +
                " local data = (function() local s = string.rep('x', N) return {s = s, t = {s}, kept = {s:upper(), "
                "string.rep('x', 8192), string.rep('X', 8192)}} end)() local function once() " + call +
                " end for i = 1, 200 do once() end return 1 end)()";
            return runOnSharedWork(text, {lu::sandbox::kCallWork});
        };
        const Charged small = repeating(1024), large = repeating(16384);
        ASSERT_EQ(large.status, 0) << call << ": " << large.error;
        EXPECT_GT(large.work, 4 * small.work) << call;
    }
}

// Lua's string hash reads at most 32 bytes of a string, so long strings that differ elsewhere share one chain of
// the string table, and every string of their length that is made or looked up is compared with each of them.
TEST_F(SandboxTest, StringsThatShareAChainAreChargedForEachLookupOfIt) {
    const Charged inChain = runOnSharedWork(textRepeatingPieces(100, true, 50), {lu::sandbox::kCallWork});
    const Charged spread = runOnSharedWork(textRepeatingPieces(100, false, 50), {lu::sandbox::kCallWork});
    ASSERT_EQ(inChain.status, 0) << inChain.error;
    ASSERT_EQ(spread.status, 0) << spread.error;
    // Each call's pieces of 8 KiB are compared with the 100 strings of their chain.
    EXPECT_GT(inChain.work - spread.work, 50 * 100 * 8192 / lu::sandbox::kCopiedBytesPerUnit);
}

// Registers an instruction does not take cost it nothing, whatever earlier steps left there: a long string that
// was an argument still lies above the function's live values.
TEST_F(SandboxTest, RegistersAnInstructionDoesNotTakeCostNothing) {
    auto looping = [](const char* argument) {
        return runOnSharedWork(std::string("a = (function() local g = function() end g(") + argument +
                                   ") for i = 1, 2000 do end return 1 end)()",
                               {lu::sandbox::kCallWork});
    };
    // The first run makes the strings the others find.
    looping("#string.rep('x', 2^16)");
    const Charged left = looping("string.rep('x', 2^16)"), none = looping("#string.rep('x', 2^16)");
    ASSERT_EQ(left.status, 0) << left.error;
    EXPECT_LT(left.work, none.work + 100);
}

// A table step is charged the chain it walks in the table it touches and a length search its probes, so ordinary
// loops cost a few units a turn, however large another table of the text is.
TEST_F(SandboxTest, TableStepsAreChargedWhatTheyWalkInTheTableTheyTouch) {
    auto work = [](const std::string& body) {
        const Charged charged = runOnSharedWork("a = (function() " + body + " return 1 end)()", {lu::sandbox::kCallWork});
        EXPECT_EQ(charged.status, 0) << body << ": " << charged.error;
        return charged.work;
    };
    const std::string big = "local big = {} for i = 1, 2^16 do big[i] = i end big.x = 1 ";
    const std::pair<const char*, double> loops[] = {
        {"local t = {} for i = 1, 10000 do t[#t + 1] = i end", 10},
        {"local t = {} for i = 1, 10000 do table.insert(t, i) end", 16},
        {"local t = {} while #t < 10000 do t[#t + 1] = #t end", 16},
        {"local t = {x = 1} for i = 1, 10000 do t.x = t.x + i end", 10},
    };
    for (const auto& [loop, unitsATurn] : loops) {
        const double alone = work(loop);
        EXPECT_LT(alone, 10000 * unitsATurn) << loop;
        EXPECT_LT(work(big + loop) - work(big), 1.2 * alone) << loop;
    }
}

// Numbers of the form 1 + j * (2^bits - 1) * 2^-52 share one main position in a table of 2^bits nodes.
std::string collidingKey(const std::string& j, int bits) {
    return "t[1 + (" + j + ") * (2^" + std::to_string(bits) + " - 1) * 2^-52]";
}

// A rehash re-inserts every key along its chain: a table whose keys all share one chain costs the square of their
// count each time a new key finds no free node, here every other turn.
TEST_F(SandboxTest, ARehashIsChargedTheChainsItReinserts) {
    auto text = [](int bits, const std::string& turns) {
        return "a = (function() local t, n = {}, 2^" + std::to_string(bits) + " for j = 0, n - 1 do " +
               collidingKey("j", bits) + " = j end local last = n - 1 " + turns + " do " +
               collidingKey("last", bits) + " = nil last = last + 1 " + collidingKey("last", bits) +
               " = true end return 1 end)()";
    };
    const Charged two = runOnSharedWork(text(12, "for turn = 1, 2"), {lu::sandbox::kCallWork});
    const Charged twelve = runOnSharedWork(text(12, "for turn = 1, 12"), {lu::sandbox::kCallWork});
    ASSERT_EQ(twelve.status, 0) << twelve.error;
    EXPECT_GT(twelve.work - two.work, 4 * 4096.0 * 4096 / 2 / lu::sandbox::kChainNodesPerUnit);
    // On a clock that stands still, the same turns for ever end by their work.
    JumpingClock clock;
    EXPECT_THAT(runOnSharedWork(text(14, "while true"), {lu::sandbox::kCallWork}).error, HasSubstr("too much work"));
}

// Instructions and calls that move many values are charged each value: extra arguments copied, arguments passed
// to a C function and results returned.
TEST_F(SandboxTest, ValuesAnInstructionMovesAreChargedByTheirNumber) {
    const char* moves[] = {
        "string.byte('', 1, 0, ...)",
        "local t = {...}",
        "pass(...)",
    };
    for (const char* move : moves) {
        auto turns = [&](int count) {
            return runOnSharedWork(
                "a = (function() local function build(n, ...) if n == 0 then return ... end "
                "return build(n - 1, n, ...) end local function pass(...) return ... end "
                "local function call(...) for i = 1, " + std::to_string(count) + " do " + move + " end end "
                "call(build(5000)) return 1 end)()",
                {lu::sandbox::kCallWork});
        };
        const Charged ten = turns(10), twenty = turns(20);
        ASSERT_EQ(twenty.status, 0) << move << ": " << twenty.error;
        EXPECT_GT(twenty.work - ten.work, 10 * 2 * 5000 / lu::sandbox::kMovedValuesPerUnit) << move;
    }
}

// A format is charged the bytes each directive wrote: a number of 400 digits far more than one of one digit.
TEST_F(SandboxTest, AFormatIsChargedTheBytesEachDirectiveWrote) {
    auto formatting = [](const char* call) {
        return runOnSharedWork("a = (function() for i = 1, 200 do " + std::string(call) + " end return 1 end)()",
                               {lu::sandbox::kCallWork});
    };
    const Charged one = formatting("string.format('%d', 1)"), wide = formatting("string.format('%99.99f', 1e308)");
    ASSERT_EQ(wide.status, 0) << wide.error;
    EXPECT_GT(wide.work, 10 * one.work);
    EXPECT_LT(one.work, 200 * 30.0);
}

// The last resort: a call whose steps take far longer than their work says is stopped by the processor time it
// took, a microsecond for each unit it is allowed beyond the room for stalls, and charged all it was allowed.
TEST_F(SandboxTest, TheClockStopsACallAtAMicrosecondOfProcessorTimeForEachUnitAllowedBeyondTheRoomForStalls) {
    useAuxScript(kCountingAuxScript.c_str());
    JumpingClock clock;
    clock.offerJump();
    clock.setJumps(true);
    // Each turn takes a millisecond and is charged a few units: the call is allowed a call's whole work, ten
    // seconds of processor time, and the room, read every thousand or so steps.
    const std::string text = "a = (function() while true do jump(10000) start() end end)()";
    const Charged charged = runOnSharedWork(text, {lu::sandbox::kCallWork});
    EXPECT_THAT(charged.error, HasSubstr("too much work"));
    EXPECT_EQ(charged.work, lu::sandbox::kCallWork);
    const double seconds = lu::sandbox::kCallWork * lu::sandbox::kClockSecondsPerUnit + lu::sandbox::kClockStallSeconds;
    EXPECT_NEAR(startedTexts(), seconds / 1e-3, 200);
}

// `count` bytes of a field the text only holds: what makes a text longer, and its own work larger.
std::string padding(int count) { return ", pad = '" + std::string(count, 'p') + "'"; }

// Stalls that are not a text's work (the host taking the processor away, page faults) never stop it: a text near its
// own bound, with nothing to draw on, is kept with the same work through one long stall and through short ones all
// along; a stall past the room stops it. Each run has a new state, so that the work depends on the text alone.
TEST_F(SandboxTest, StallsThatAreNotATextsWorkLeaveItKept) {
    JumpingClock clock;
    auto runAlone = [&](const std::string& text, bool jumps) {
        paramsLuaWrapper().close();
        clock.offerJump();
        clock.setJumps(jumps);
        return runOnSharedWork(text, {0});
    };
    const double room = lu::sandbox::kClockStallSeconds * 1e7;
    // Turns of a loop, a stall of `ticks` in those whose number is `at` modulo `every`.
    auto text = [](int every, int at, double ticks) {
        return "a = (function() for i = 1, 7000 do if i % " + std::to_string(every) + " == " + std::to_string(at) +
               " then jump(" + std::to_string(static_cast<long long>(ticks)) + ") end end return 1 end)()" +
               padding(600);
    };
    const std::string kept[] = {text(7000, 100, 0.8 * room), text(1000, 0, 0.12 * room)};
    for (const std::string& stalled : kept) {
        const Charged steady = runAlone(stalled, false);
        ASSERT_EQ(steady.status, 0) << stalled << ": " << steady.error;
        EXPECT_GT(steady.work, 0.8 * ownWork(stalled));
        EXPECT_EQ(runAlone(stalled, true), steady) << stalled;
    }
    EXPECT_THAT(runAlone(text(7000, 100, 1.2 * room), true).error, HasSubstr("too much work"));
}

// A whole collection inside a call takes the time the whole heap asks, the state's as much as the text's: the clock
// does not count it. Here the collection runs a finalizer that stalls for an hour, and the text, which goes on for
// thousands of steps after it, is kept.
TEST_F(SandboxTest, TheClockDoesNotCountWholeCollections) {
    const std::string script = std::string(kTypicalAuxScript) + R"lua(
collected = false
function dropStallingGarbage(stall)
    local p = newproxy(true)
    getmetatable(p).__gc = function() collected = true stall() end
end
function wasCollected() return collected end
)lua";
    useAuxScript(script.c_str());
    JumpingClock clock;
    clock.offerJump();
    clock.setJumps(true);
    const Charged charged = runOnSharedWork(
        "a = (function() dropStallingGarbage(jump) local kept = {} for i = 1, 40 do kept[i] = string.rep('x', 65536 "
        "+ i) end if not wasCollected() then local notCollected = nil + 1 end for i = 1, 5000 do end return 1 end)()",
        {lu::sandbox::kCallWork});
    EXPECT_EQ(charged.status, 0) << charged.error;
}

// A call that recursed until Lua's limit of frames leaves no longer list of frames behind: the same text ends the
// same way each time.
TEST_F(SandboxTest, EachCallRunsOnAStackOfItsOwn) {
    const std::string deep = "a = (function() local function f(n) local g = function() return n end "
                             "if n > 0 then f(n - 1) end end while true do f(19000) end end)()";
    const Charged first = runOnSharedWork(deep, {lu::sandbox::kCallWork});
    EXPECT_THAT(first.error, HasSubstr("stack overflow"));
    const Charged second = runOnSharedWork(deep, {lu::sandbox::kCallWork});
    EXPECT_EQ(second.error, first.error);
    EXPECT_NEAR(second.work, first.work, 0.01 * first.work);
}

TEST_F(SandboxTest, CompilingATextIsBoundedAsRunningItIs) {
    // Each elseif adds to a list of jumps that the compiler walks whole: time grows with the square of the count.
    std::string chain = "a = (function() if x then ";
    for (int i = 0; i < 160'000; ++i)
        chain += "elseif x then ";
    chain += "end end)()";
    // Each break walks its loop's list of breaks.
    std::string breaks = "a = (function() while x do ";
    for (int i = 0; i < 130'000; ++i)
        breaks += "do break end ";
    breaks += "end end)()";
    const std::pair<std::string, const char*> cases[] = {
        {chain, "too much work"},
        {breaks, "too much work"},
        // Constants are kept in a table as the compiler meets them; the compiler's walks of the chain they share
        // are charged by the chain each falls in at each size the table may have. A table of 2^18 nodes is
        // beyond the largest block.
        {collidingNumbers(14, (1 << 13) + 1), "no error"},
        {collidingNumbers(15, 1 << 15), "too much work"},
        {collidingNumbers(18, (1 << 17) + 1), "not enough memory"},
    };
    for (const auto& [text, outcome] : cases) {
        const std::string error = parseError(text);
        EXPECT_THAT(error, HasSubstr(outcome)) << text.substr(0, 80);
        if (std::string_view(outcome) != "no error") {
            EXPECT_THAT(error, StartsWith("Parser error:")) << text.substr(0, 80);
        }
    }
    EXPECT_EQ(parse("a = 1"), (Fields{{"a", {"float", "1"}}}));
}

TEST_F(SandboxTest, BoundedLibraryFunctionsGiveTheLibrarysResultsAndErrors) {
    EXPECT_EQ(parse("a = string.rep('', 5), b = ('ab'):rep(3), c = ('x'):rep(-1), "
                    "d = table.concat({1, 2, 3}, ',', 2, 3), e = table.concat({'a', 'b'}, '', 3, 2), "
                    "f = (function() local t = {3, 1, 2} table.sort(t) return table.concat(t) end)(), "
                    "g = (function() local t = {3, 1, 2} table.sort(t, function(x, y) return x > y end) "
                    "return table.concat(t) end)(), "
                    "h = (function() local t = {1, 2, 3} table.insert(t, 1, 0) table.insert(t, 9) "
                    "return table.remove(t, 1) .. table.remove(t) .. table.concat(t) end)(), "
                    "i = table.maxn({1, 2, [10] = 1, x = 5, [2.5] = 1}), "
                    "j = table.foreach({5, 6}, function(k, v) if v == 6 then return k end end), "
                    "k = table.foreachi({7, 8}, function(i, v) return v * 2 end)"),
              (Fields{{"a", {"string", ""}},
                      {"b", {"string", "ababab"}},
                      {"c", {"string", ""}},
                      {"d", {"string", "2,3"}},
                      {"e", {"string", ""}},
                      {"f", {"float", "123"}},
                      {"g", {"float", "321"}},
                      {"h", {"float", "09123"}},
                      {"i", {"float", "10"}},
                      {"j", {"float", "2"}},
                      {"k", {"float", "14"}}}));
    // Errors still name the function and the text's line.
    const std::pair<const char*, const char*> errors[] = {
        {"a = table.sort({1, 'x'})", "attempt to compare string with number"},
        {"a = table.concat({{}})", ":1: invalid value (table) at index 1 in table for 'concat'"},
        {"a = table.concat(5, {})", ":1: bad argument #2 to 'concat' (string expected, got table)"},
        {"a = table.insert({}, 'x', 1)", ":1: bad argument #2 to 'insert' (number expected, got string)"},
        {"a = table.insert({}, 1, 2, 3)", ":1: wrong number of arguments to 'insert'"},
        {"a = string.rep()", ":1: bad argument #1 to 'rep' (string expected, got no value)"},
        {"a = table.sort({}, 3)", ":1: bad argument #2 to 'sort' (function expected, got number)"},
        {"a = table.foreach({}, 3)", ":1: bad argument #2 to 'foreach' (function expected, got number)"},
    };
    for (const auto& [text, message] : errors)
        EXPECT_THAT(parseError(text), HasSubstr(message)) << text;
}

TEST_F(SandboxTest, SelfReferencingAndSharedTablesAreBounded) {
    const std::pair<const char*, const char*> cases[] = {
        {"a = (function() local t = {'x'} t[2] = t return t end)()", "nested too deeply"},
        {"a = (function() local t = {'x'} for i = 1, 30 do t = {t, t} end return t end)()", "too large"},
        {"a = (function() local s = string.rep('x', 2^19) local t = {s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s} "
         "return {t, t, t, t, t, t, t, t, t} end)()",
         "too large"},
    };
    for (const auto& [text, reason] : cases) {
        const std::string error = parseError(text);
        EXPECT_THAT(error, StartsWith("Parser error:")) << text;
        EXPECT_THAT(error, HasSubstr(reason)) << text;
    }
}

TEST_F(SandboxTest, HugeLiteralTextIsDataNotWork) {
    const std::string big(1 << 20, 'q');
    EXPECT_EQ(parse("a = '" + big + "'"), (Fields{{"a", {"string", big}}}));
    const std::string guid = "babylonjs_GUID = a-b-c-d-" + std::string(1 << 20, 'w') + "\na = 1";
    EXPECT_EQ(parse(guid), (Fields{{"a", {"float", "1"}}}));
}

// "(function(...) <body> end)(v, v, ...)": the body run with `count` copies of `value` as its extra arguments,
// built a hundred at a time.
std::string withArguments(const std::string& value, int count, const std::string& body) {
    std::string hundred = value;
    for (int i = 1; i < 100; ++i)
        hundred += ", " + value;
    return "local function build(n, ...) if n == 0 then return ... end return build(n - 1, " + hundred +
           ", ...) end local function run(...) " + body + " end return run(build(" + std::to_string(count / 100) +
           "))";
}

// Each library loop is charged before it runs what it will do for the arguments given, whatever they are: a text
// that calls one such function for ever ends by its work, on a clock that stands still.
TEST_F(SandboxTest, LibraryLoopsAreChargedBeforeTheyRunWhateverTheirArguments) {
    const std::string setup =
        "local t, s, f, e = {}, ('x'):rep(1000), function() end, {} for i = 1, 1000 do t[i] = i end "
        "for i = 1, 1000 do e['k' .. i] = i end for i = 1, 1000 do e['k' .. i] = nil end ";
    const std::string calls[] = {
        // Positions below 1, at the ends of an int, as strings and fractions, beyond an int.
        "table.insert({}, -2147483647, 1)",
        "table.insert({}, '-2147483647', 1)",
        "table.insert({}, -2^31 + 0.5, 1)",
        "table.insert({}, 2^31, 1)",
        "table.insert(t, -2^31, 1) t = {}",
        "table.insert(t, 1e300, 1)",
        "table.remove(t, 1) t[#t + 1] = 0",
        "table.remove(t, -2^31)",
        "table.concat(t, '', '1', 1000.5)",
        "table.concat(t, ',', '1', '1000')",
        "string.rep('x', 2^31 - 1)",
        "string.rep('', 2^31 - 1)",
        "string.rep(1.5, '2147483647')",
        "s:sub(-2^31, 2^31 - 1)",
        "s:byte(1, -1)",
        "s:byte(-2^31, 2^31 - 1)",
        "string.byte(123456, 0.5, '9')",
        "string.format('%.f', 5e-324)",
        "string.format('%99.99f', -1e308)",
        "string.format('%s %s %q', 1e300, s, s)",
        "table.foreachi(t, f)",
        "table.foreach(e, f)",
        "table.maxn(e)",
        "table.sort(t)",
        "math.max(1, 2, 3)",
    };
    for (const std::string& call : calls) {
        const Charged charged =
            runOnSharedWork("a = (function() " + setup + "while true do " + call + " end end)()", {200'000});
        EXPECT_THAT(charged.error, HasSubstr("too much work")) << call;
    }
    // Many arguments given at once.
    const std::pair<std::string, const char*> spread[] = {
        {withArguments("''", 7800, "local f = ('%s'):rep(7800) while true do string.format(f, ...) end"), "format"},
        {withArguments("65", 7900, "while true do string.char(...) end"), "char"},
        {withArguments("1", 7900, "while true do math.max(...) end"), "max"},
    };
    for (const auto& [text, name] : spread)
        EXPECT_THAT(runOnSharedWork("a = (function() " + text + " end)()", {200'000}).error, HasSubstr("too much work"))
            << name;
}

// Each pass of a library loop costs its share whatever it reads or writes: a directive that writes nothing, an
// element that adds nothing, each value pushed or read, each element moved, each empty node skipped.
TEST_F(SandboxTest, EachPassOfALibraryLoopIsCharged) {
    using namespace lu::sandbox;
    struct Case {
        std::string body;
        double unitsAPass;
    };
    // 2000 passes a call.
    const Case cases[] = {
        {withArguments("''", 2000, "local f = ('%s'):rep(2000) for i = 1, N do string.format(f, ...) end"),
         kUnitsPerDirective},
        {"local t = {} for i = 1, 2000 do t[i] = '' end for i = 1, N do table.concat(t) end",
         kUnitsPerJoinedElement},
        {"local s = ('x'):rep(2000) for i = 1, N do s:byte(1, -1) end", 1 / kLibraryValuesPerUnit},
        {withArguments("65", 2000, "for i = 1, N do string.char(...) end"), 1 / kLibraryValuesPerUnit},
        {withArguments("1", 2000, "for i = 1, N do math.max(...) end"), 1 / kLibraryValuesPerUnit},
        {"for i = 1, N do table.insert({}, -1999, 1) end", kUnitsPerMovedElement},
        {"local t = {} for i = 1, 2048 do t['k' .. i] = i end for i = 1, 2048 do t['k' .. i] = nil end "
         "local f = function() end for i = 1, N do table.foreach(t, f) end",
         2048.0 / 2000 / kScannedNodesPerUnit},
    };
    for (const Case& c : cases) {
        auto calls = [&](int count) {
            std::string body = c.body;
            body.replace(body.find("N do"), 1, std::to_string(count));
            const Charged charged = runOnSharedWork("a = (function() " + body + " end)()", {kCallWork});
            EXPECT_EQ(charged.status, 0) << c.body << ": " << charged.error;
            return charged.work;
        };
        EXPECT_GE(calls(10) - calls(0), 10 * 2000 * c.unitsAPass) << c.body;
    }
}

// A number joined or formatted costs its own text and its own string: a list twice as long costs twice the work,
// however many numbers it holds, so long lists of numbers are kept as long lists of strings are.
TEST_F(SandboxTest, NumbersWrittenOutCostTheirOwnTextAndString) {
    auto joining = [](int count, const char* value) {
        return runOnSharedWork("csv = (function() local t = {} for i = 1, " + std::to_string(count) + " do t[i] = " +
                                   value + " end return table.concat(t, ',') end)()",
                               {lu::sandbox::kCallWork});
    };
    for (const char* value : {"i", "i * 1.234567891234e300", "'s' .. i"}) {
        const double none = joining(0, value).work, short_ = joining(4000, value).work;
        const Charged long_ = joining(8000, value);
        ASSERT_EQ(long_.status, 0) << value << ": " << long_.error;
        EXPECT_LT(long_.work - none, 2.3 * (short_ - none)) << value;
    }
    // A number is charged by its own digits and exponent whatever a format writes beside it. Each run has a new
    // state, so what the state keeps of earlier runs weighs on none.
    auto formatting = [](const std::string& arguments) {
        paramsLuaWrapper().close();
        return runOnSharedWork("a = (function() local s = ('x'):rep(2^20) local f = string.format for i = 1, 20 do "
                               "f(" + arguments + ") end return 1 end)()",
                               {lu::sandbox::kCallWork})
            .work;
    };
    std::string directives, values;
    for (int i = 0; i < 50; ++i)
        directives += "%99.99f", values += ", -1e308";
    const double besideString = formatting("'%s" + directives + "', s" + values) - formatting("'%s', s");
    const double alone = formatting("'" + directives + "'" + values) - formatting("''");
    EXPECT_GT(besideString, 0.9 * alone);
    EXPECT_GT(alone, 20 * 50 * lu::sandbox::kUnitsPerNumberWritten);
}

// Numbers whose strings fall in one chain of the string table cost the chain each walks.
TEST_F(SandboxTest, NumbersWhoseStringsShareAChainAreChargedTheChain) {
    // Integers whose texts share their hash's low bits with a table four times larger than the state's.
    lua_State* L = paramsLuaWrapper()();
    const std::uint32_t mask = 4 * lu::interp::stringTableShape(L).buckets - 1;
    std::string colliding, spread;
    int found = 0;
    for (std::uint32_t n = 1'000'000; found < 400; ++n) {
        const std::string text = std::to_string(n);
        if ((lu::interp::stringHash(text.data(), text.size()) & mask) == 7) {
            colliding += text + ",";
            spread += std::to_string(n + 1) + ",";
            ++found;
        }
    }
    auto joining = [](const std::string& list) {
        return runOnSharedWork("a = (function() local t = {" + list + "} return #table.concat(t, ',') end)()",
                               {lu::sandbox::kCallWork});
    };
    const Charged inChain = joining(colliding), apart = joining(spread);
    ASSERT_EQ(inChain.status, 0) << inChain.error;
    EXPECT_GT(inChain.work - apart.work, 0.9 * 400 * 399 / 2 / lu::sandbox::kChainStringsPerUnit);
}

// However a text is stopped for its work (by a step, inside a library function, while it is compiled, or by the
// clock), the message says where the text was, as Lua's own errors do, then "too much work".
TEST_F(SandboxTest, AStopForWorkNamesWhereTheTextWas) {
    JumpingClock clock;
    clock.offerJump();
    std::string breaks = "a = 1,\nb = (function() while x do ";
    for (int i = 0; i < 130'000; ++i)
        breaks += "do break end ";
    breaks += "end end)()";
    const std::pair<std::string, const char*> cases[] = {
        {"a = (function()\n  while true do end\nend)()", ":2: too much work"},
        {"a = 1,\nb = (function() local rep = string.rep\n  while true do\n  rep('x', 1000) end end)()",
         ":4: too much work"},
        {"a = (function() local t = {} for i = 1, 1000 do t[i] = i end\n"
         "table.sort(t, function(x, y)\n  while true do end end) end)()",
         ":3: too much work"},
        {breaks, ":2: too much work"},
        {"a = (function()\n\n  while true do jump() end end)()", ":3: too much work"},
    };
    for (const auto& [text, ending] : cases) {
        clock.setJumps(true);
        const std::string error = runOnSharedWork(text, {lu::sandbox::kCallWork}).error;
        EXPECT_THAT(error, AllOf(StartsWith("[string \"p={"), EndsWith(ending))) << text.substr(0, 80);
    }
}

// An auxiliary script that hands unpack on to texts (on its line 1), and counts what a call gives.
const std::string kSpreadingAuxScript = R"lua(function spread(t, i, j) return unpack(t, i, j) end
function count(...) return select('#', ...) end
)lua" + std::string(kTypicalAuxScript);

// A range whose count overflows an int, or is more than the stack may hold, fails with the library's error before
// the library runs: the library's own test of the overflow is undefined behaviour its compiler dropped, and it
// went on to push 2^31 values and more. Counts and errors as the system's lua5.1 gives them.
TEST_F(SandboxTest, UnpackRefusesARangeItCannotPush) {
    useAuxScript(kSpreadingAuxScript.c_str());
    EXPECT_THAT(parseError("a = vec3(spread({1, 2, 3}, -2^31)), k = 1"),
                AllOf(StartsWith("Parser error:"), HasSubstr("aux_func.lua\"]:1: too many results to unpack")));
    EXPECT_EQ(parse("a = vec3(spread({1, 2, 3})), k = 1"),
              (Fields{{"a", {"vec3", "1", "2", "3"}}, {"k", {"float", "1"}}}));
    const std::pair<const char*, const char*> ranges[] = {
        // Wrapping to a negative count and to 0.
        {"0, 2^31 - 1", "too many results to unpack"},
        {"-2^31, 2^31 - 1", "too many results to unpack"},
        {"-2^31, 3", "too many results to unpack"},
        // Beyond the stack, without wrapping.
        {"1, 2^31 - 1", "too many results to unpack"},
        {"-1, 2^31 - 3", "too many results to unpack"},
        {"1, 7998", "too many results to unpack"},
        // Three arguments and 7,997 values fill LUAI_MAXCSTACK.
        {"1, 7997", "7997"},
        {"2^31 - 3, 2^31 - 1", "3"},
        {"-2^31, -2^31 + 2", "3"},
        {"2^31 - 1, 2^31 - 1", "1"},
        {"2^31 - 1, -2^31", "0"},
    };
    for (const auto& [range, outcome] : ranges) {
        const std::string text = std::string("n = count(spread({1, 2, 3}, ") + range + "))";
        if (std::isdigit(static_cast<unsigned char>(outcome[0])))
            EXPECT_EQ(parse(text), (Fields{{"n", {"float", outcome}}})) << range;
        else
            EXPECT_THAT(parseError(text), HasSubstr(std::string("aux_func.lua\"]:1: ") + outcome)) << range;
    }
}

// libm's fmod works out a bit of the quotient a pass, one for each binary exponent its dividend has above its
// divisor: about a microsecond a call at the widest gap (the rates benchmark), nothing to speak of when either is
// zero, infinite or NaN or the divisor is the larger. A call is charged in proportion to that gap, its arguments
// read as the library reads them.
TEST_F(SandboxTest, FmodIsChargedByTheExponentGapOfItsArguments) {
    auto work = [](const std::string& call) {
        const Charged charged = runOnSharedWork("a = (function() local fmod, mod = math.fmod, math.mod "
                                                "for i = 1, 200 do " + call + " end return 1 end)()",
                                                {lu::sandbox::kCallWork});
        EXPECT_EQ(charged.status, 0) << call << ": " << charged.error;
        return charged.work;
    };
    // The library's results and errors, as the system's lua5.1 gives them.
    EXPECT_EQ(parse("a = math.fmod(7.5, -2), b = math.mod(-7, 3), c = math.fmod(2^512, '3')"),
              (Fields{{"a", {"float", "1.5"}}, {"b", {"float", "-1"}}, {"c", {"float", "1"}}}));
    EXPECT_THAT(parseError("a = math.mod(1)"),
                HasSubstr(":1: bad argument #2 to 'mod' (number expected, got no value)"));
    const double none = work("fmod(1, 1)");
    const double widest = work("fmod(1e308, 3e-308)") - none;
    // 200 calls at the widest gap take 200 µs or so: at least 10 units each.
    EXPECT_GT(widest, 200 * 10.0);
    const std::pair<const char*, double> calls[] = {
        // Exponents 1023 and -1022; a subnormal divisor by its own exponent, -1071; both subnormal.
        {"mod(1e308, 3e-308)", 2045},
        {"fmod('1e308', '3e-308')", 2045},
        {"fmod(-1e308, -3e-308)", 2045},
        {"fmod(1e308, 7e-323)", 2094},
        {"fmod(1e-310, 5e-324)", 44},
        {"fmod(2^512, 3)", 511},
        {"fmod(12345, 7)", 11},
        // Answered at once.
        {"fmod(3, 1e308)", 0},
        {"fmod(1e308, 0)", 0},
        {"fmod(1e308, 1/0)", 0},
        {"fmod(1/0, 3e-308)", 0},
        {"fmod(0/0, 3e-308)", 0},
        {"fmod(0, 3e-308)", 0},
    };
    for (const auto& [call, bits] : calls)
        EXPECT_NEAR(work(call) - none, widest * bits / 2045, 0.04 * widest) << call;
    // Each of N calls at the widest gap takes a microsecond or so, more than 10 units allow: a loop that would give
    // up after N calls is stopped for its work first.
    constexpr double kAllowed = 200'000;
    for (const char* call : {"fmod(1e308, 3e-308)", "mod(1e308, 7e-323)", "fmod('1e308', '3e-308')"}) {
        const Charged charged = runOnSharedWork(
            "a = (function() local fmod, mod, n = math.fmod, math.mod, 0 while true do " + std::string(call) +
                " n = n + 1 if n == " + std::to_string(int(kAllowed / 10)) + " then return n end end end)()",
            {kAllowed});
        EXPECT_THAT(charged.error, HasSubstr("too much work")) << call;
    }
}

// Seeding C's random numbers runs its generator 341 times, whatever the seed: half a microsecond a call, far more
// than a call of math.abs.
TEST_F(SandboxTest, SeedingRandomNumbersIsChargedItsGeneratorsRuns) {
    auto work = [](const char* call) {
        const Charged charged = runOnSharedWork(std::string("a = (function() local f = ") + call +
                                                    " for i = 1, 200 do f(i) end return 1 end)()",
                                                {lu::sandbox::kCallWork});
        EXPECT_EQ(charged.status, 0) << call << ": " << charged.error;
        return charged.work;
    };
    EXPECT_GT(work("math.randomseed") - work("math.abs"), 200 * 5.0);
}

// A helper script that hands on the functions that catch errors, catches with them, and counts turns.
const std::string kCatchingAuxScript = kCountingAuxScript + R"lua(
pcall, xpcall, try, handled = pcall, xpcall, pcall, xpcall
function tryCall(f, ...) return pcall(f, ...) end
create, resume, wrap, yield = coroutine.create, coroutine.resume, coroutine.wrap, coroutine.yield
type, error, select, tostring, unpack = type, error, select, tostring, unpack
)lua";

// "a = (function() <body> end)()"
std::string computed(const std::string& body) { return "a = (function() " + body + " end)()"; }

// `count` copies of `piece`.
std::string repeated(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

// Each error a text raises and catches is charged what raising it cost, whatever catches it (pcall or xpcall handed
// on, a helper that catches with pcall, a coroutine's resume): a text that catches errors again and again runs out
// of work after as many as its work pays for, on a clock that stands still.
TEST_F(SandboxTest, TextsThatCatchErrorsEndByTheirWork) {
    useAuxScript(kCatchingAuxScript.c_str());
    const std::string tiny = "local function f() local x = nil + 1 end ";
    EXPECT_THAT(parseError(computed(tiny + "for i = 1, 450000 do try(f) try(f) try(f) try(f) end return 1")),
                AllOf(StartsWith("Parser error:"), HasSubstr("too much work")));
    const std::string turns[] = {
        "try(f)",
        "tryCall(f)",
        "handled(f, function(m) return m end)",
        "resume(create(f))",
        "try(wrap(f))",
        "try(g, true)",
    };
    const std::string beside = "local function g(x) local a = 0 if x then else " + repeated("a = a + 1 ", 500) +
                               "end string.rep() end ";
    for (const std::string& turn : turns) {
        const int before = startedTexts();
        const Charged charged =
            runOnSharedWork(computed(tiny + beside + "while true do start() " + turn + " end"), {0});
        EXPECT_THAT(charged.error, HasSubstr("too much work")) << turn;
        EXPECT_LE(startedTexts() - before, charged.work / lu::sandbox::kUnitsPerCaughtError + 1) << turn;
    }
}

// The pattern functions' loops run in C: only their own count bounds them, whether a text calls them or a helper
// runs them over what a text gives it. Each case alone on a small pool: what it makes first is kept without the
// search, the search stops it.
TEST_F(SandboxTest, PatternCallsStopByTheirWork) {
    useAuxScript((std::string(kTypicalAuxScript) +
                  "function trim(s) return (s:gsub('^%s*(.-)%s*$', '%1')) end\n"
                  "function count(s, p) local n = 0 for w in s:gmatch(p) do n = n + 1 end return n end\n"
                  "try = pcall\n")
                     .c_str());
    const std::pair<const char*, const char*> cases[] = {
        {"local s = 'a' .. (' '):rep(100000) .. 'b' ", "trim(s)"},
        {"local s, p = ('a'):rep(40), ('a*'):rep(8) .. 'b' ", "s:find(p)"},
        {"local s, p = ('a'):rep(40), ('a-'):rep(8) .. 'b' ", "s:match(p)"},
        {"local s, p = ('a'):rep(40), ('(a?)'):rep(30) .. 'b' ", "s:gsub(p, '')"},
        {"local s = ('x'):rep(2^18) ", "while true do s:find('%a*b') end"},
        {"local s, p = ('x'):rep(1000), '[' .. ('y'):rep(2^18) .. ']' ", "while true do s:find(p) end"},
        {"local s = ('('):rep(2^18) ", "while true do s:find('%b()') end"},
        {"local s = ('a'):rep(2^17) .. 'b' .. ('a'):rep(2^17 - 1) .. 'c' ", "while true do s:find('(a*)b%1') end"},
        {"local s, p = ('a'):rep(2^18), ('a'):rep(1023) .. 'b' ", "while true do s:find(p, 1, true) end"},
        {"local s = ('x'):rep(2^18) ", "while true do for w in s:gmatch('') do end end"},
        {"local s = ('x'):rep(2^16) ", "while true do count(s, '()') end"},
        {"local s, r = ('x'):rep(2^16), ('%1'):rep(1000) ", "while true do s:gsub('(y?)', r) end"},
        {"local s, t = ('x'):rep(2^16), {x = 'y'} ", "while true do s:gsub('.', t) end"},
        // A stop inside the matcher ends the text whatever catches it.
        {"local s, p = ('a'):rep(40), ('a*'):rep(8) .. 'b' ", "while true do try(string.find, s, p) end"},
    };
    constexpr double kPool = 300'000;
    for (const auto& [setUp, search] : cases) {
        EXPECT_EQ(runOnSharedWork(computed(std::string(setUp) + "return 1"), {kPool}).status, 0) << setUp;
        const Charged charged = runOnSharedWork(computed(std::string(setUp) + search), {kPool});
        EXPECT_THAT(charged.error, HasSubstr("too much work")) << search;
        EXPECT_TRUE(charged.stopped) << search;
    }
    EXPECT_EQ(parse("a = trim('  x  '), b = count('a,b,,c', '[^,]+')"),
              (Fields{{"a", {"string", "x"}}, {"b", {"float", "3"}}}));
}

// The matcher's work is counted at every step: a search that tries each length of a run of n bytes is charged in
// proportion to n * n, the same each time; a search that fails on a malformed item after as long a search, caught
// again and again, is charged as much, so no caught error makes the work free.
TEST_F(SandboxTest, PatternCallsAreChargedTheStepsTheyTake) {
    useAuxScript(kCatchingAuxScript.c_str());
    auto lazySearch = [](int n) { return computed("return ('a'):rep(" + std::to_string(n) + "):find('.-x')"); };
    const Charged once = runOnSharedWork(lazySearch(1000), {lu::sandbox::kCallWork});
    const Charged twice = runOnSharedWork(lazySearch(2000), {lu::sandbox::kCallWork});
    EXPECT_NEAR(runOnSharedWork(lazySearch(1000), {lu::sandbox::kCallWork}).work, once.work, 0.01 * once.work);
    EXPECT_EQ(once.status, 0);
    EXPECT_GT(once.work, 1000.0 * 1000 / 2 / lu::sandbox::kPatternStepsPerUnit);
    EXPECT_NEAR(twice.work / once.work, 4, 0.2);
    // Each search runs through every split of 7 a's among six repetitions (1,716) before it meets the item after
    // them: less work than a call counts before it charges.
    const std::string search = "local s = ('a'):rep(7) .. 'xb' local function f(p) return s:find(p) end "
                               "for i = 1, 20 do try(f, ('a*'):rep(6) .. 'bITEM') end return 1";
    auto item = [&](const char* last) {
        std::string text = search;
        text.replace(text.find("ITEM"), 4, last);
        return runOnSharedWork(computed(text), {lu::sandbox::kCallWork});
    };
    const Charged found = item("");
    const Charged malformed = item("%");
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(malformed.status, 0);
    EXPECT_GT(found.work, 20 * 1716 / lu::sandbox::kPatternStepsPerUnit);
    EXPECT_GT(malformed.work, found.work * 0.9);
}

// A caught error is charged at least its throw and unwinding; one raised under nested calls from C each call it
// unwound; one whose message names a value or a function the walk that named it: the instructions of the function
// before the one that failed, as many as it skipped to get there.
TEST_F(SandboxTest, ACaughtErrorIsChargedWhatRaisingItDid) {
    using namespace lu::sandbox;
    useAuxScript(kCatchingAuxScript.c_str());
    constexpr int kErrors = 20;
    // `f(fail)` raises its error when `fail` is true, after skipping `skipped` instructions.
    auto skipping = [](int skipped, const std::string& failure) {
        return "local x = true local function f(fail) local a = 0 if x then else " + repeated("a = a + 1 ", skipped) +
               "end if fail then " + failure + " end end ";
    };
    struct Case {
        std::string functions;
        const char* turn;
        double perError;
        // Charged beyond the fixed cost; checked as at least, or as about when `exact`.
        bool exact = false;
    };
    const Case cases[] = {
        {skipping(0, "local y = nil + 1"), "try(f, fail)", 0},
        {skipping(0, "local y = nil + 1"), "handled(function() f(fail) end, function(m) return m end)", 0},
        {skipping(0, "local y = nil + 1"), "resume(create(f), fail)", 0},
        // An argument error names the function its caller called; a type error the operand of its instruction, a
        // local variable found without the walk.
        {skipping(4000, "string.rep()"), "try(f, fail)", 4000 / kWalkedInstructionsPerUnit, true},
        {skipping(16000, "string.rep()"), "try(f, fail)", 16000 / kWalkedInstructionsPerUnit, true},
        {skipping(16000, "local t = {} local y = t.u.v"), "try(f, fail)", 16000 / kWalkedInstructionsPerUnit, true},
        {skipping(16000, "local y = missing + 1"), "resume(create(f), fail)", 16000 / kWalkedInstructionsPerUnit,
         true},
        {skipping(16000, "local t local y = t.v"), "try(f, fail)", 0, true},
        // A message that names a long field is made with its bytes.
        {skipping(0, "local t = {} t['" + std::string(1 << 16, 'k') + "']()"), "try(f, fail)",
         2.0 * (1 << 16) / kCopiedBytesPerUnit},
        // Each sort nests two calls from C, its comparison's and the comparison's of the text's function: 40
        // unwound, less what the 20 sorts an error leaves unfinished would have done.
        {"local sort local function f(fail, n) n = n or 20 if n == 0 then if fail then local y = nil + 1 end "
         "return end sort({2, 1}, function() f(fail, n - 1) end) end sort = table.sort ",
         "try(f, fail)", 30 * kUnitsPerUnwoundCall},
    };
    for (const Case& c : cases) {
        auto work = [&](bool fail) {
            const Charged charged = runOnSharedWork(
                computed(c.functions + "local fail = " + (fail ? "true" : "false") + " for i = 1, " +
                         std::to_string(kErrors) + " do " + c.turn + " end return 1"),
                {kCallWork});
            EXPECT_EQ(charged.status, 0) << c.turn << ": " << charged.error;
            return charged.work;
        };
        const double beyond = (work(true) - work(false)) / kErrors - kUnitsPerCaughtError;
        if (c.exact)
            EXPECT_NEAR(beyond, c.perError, 0.02 * c.perError + 20) << c.functions.substr(0, 80) << c.turn;
        else
            EXPECT_GE(beyond, c.perError) << c.functions.substr(0, 80) << c.turn;
    }
}

// What the system's lua5.1 leaves in p.a after running `chunk` beside the auxiliary script.
std::string referenceField(const std::string& auxScript, const std::string& chunk, const std::string& folder) {
    const std::string chunkPath = folder + "/chunk.lua", script = folder + "/reference.lua";
    std::ofstream(chunkPath, std::ios::binary) << chunk;
    std::ofstream(script, std::ios::binary) << auxScript << "\nlocal file = io.open('" << chunkPath << "', 'rb')\n"
                                            << "local text = file:read('*a') file:close()\n"
                                            << "assert(loadstring(text))() io.write(p.a)\n";
    FILE* lua = popen(("lua5.1 " + script).c_str(), "r");
    if (!lua)
        return "no lua5.1";
    std::string output;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, lua)) > 0;)
        output.append(buffer, n);
    return pclose(lua) == 0 ? output : "lua5.1 failed: " + output;
}

// p.a after running `chunk` as a node's text would run, but outside any bounded call.
std::string unboundedField(const std::string& chunk) {
    lua_State* L = paramsLuaWrapper()();
    lu::sandbox::pushEnvironment(L, paramsLuaWrapper().auxFunctions());
    const int env = lua_gettop(L);
    std::string field;
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), chunk.c_str()) == 0) {
        lua_pushvalue(L, env);
        lua_setfenv(L, -2);
        if (lua_pcall(L, 0, 0, 0) == 0) {
            lua_getfield(L, env, "p");
            lua_getfield(L, -1, "a");
            field = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(no string)";
        }
    }
    if (field.empty())
        field = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error)";
    lua_settop(L, 0);
    return field;
}

// The functions that catch errors return what the library's own do, values, messages and the handler's result, in a
// node's text and outside a bounded call alike: the same calls give the same values in the system's lua5.1.
TEST_F(SandboxTest, CatchingFunctionsReturnWhatTheLibrarysReturn) {
    useAuxScript(kCatchingAuxScript.c_str());
    const std::string setup =
        "local function show(...) local parts = {select('#', ...)} for i = 1, select('#', ...) do "
        "local v = select(i, ...) parts[#parts + 1] = type(v) == 'table' and 'table' or tostring(v) end "
        "return table.concat(parts, ',') end "
        "local function last(...) return (select(select('#', ...), ...)) end "
        "local function nest() return pcall(nest) end local function deep() return 1 + deep() end "
        "local co = create(function(a, b) local c = yield(a + b) return c * 2 end) "
        "local w = wrap(function() error('w') end) "
        "local many = {} for i = 1, 8000 do many[i] = i end "
        "local function pass(...) return ... end "
        "local function giving(n) return function() return pass(1, 2, 3, 4, 5, unpack(many, 1, n - 5)) end end ";
    const char* calls[] = {
        "pcall(function(...) return ... end, 1, nil, 'x')",
        "pcall(error, 'boom', 0)",
        "pcall(error)",
        "pcall(error, {})",
        "pcall(pcall)",
        "pcall(try)",
        "pcall(function() return try() end)",
        "pcall(nil)",
        "pcall(function() local t return t.x end)",
        "pcall(string.rep)",
        "pcall(function() return string.rep() end)",
        "tryCall(function() return ('x'):rep(3), 2 end)",
        "pcall(pcall, error, 'inner')",
        "last(nest())",
        "pcall(deep)",
        "handled(function() error('e', 0) end, function(m) return 'handled ' .. m end)",
        "handled(function(...) return select('#', ...), 1, 2 end, error)",
        "handled(function() error('e', 0) end, nil)",
        "handled(function() error('e', 0) end, function() error('again', 0) end)",
        "handled(function() error('e', 0) end, function() return 1, 2 end)",
        "handled(function() error('e', 0) end, function() end)",
        "pcall(handled, function() end)",
        "handled(function() pcall(error, 'inner') error('outer', 0) end, function(m) return 'h:' .. m end)",
        "handled(function() local t = {} return t.u.v end, function(m) return select(2, pcall(error, m, 0)) end)",
        "handled(deep, function(m) return 'h:' .. m end)",
        "resume(co, 1, 2)",
        "resume(co, 5)",
        "resume(co)",
        "resume(create(function() error('x', 0) end))",
        "resume(create(function() local t return t.x end))",
        "resume(create(function() return pcall(yield, 1) end))",
        "pcall(resume, 5)",
        "pcall(w)",
        "pcall(function() return w() end)",
        "pcall(wrap, 5)",
        "pcall(wrap(function() error({}) end))",
        "wrap(function(...) return select('#', ...), ... end)(1, nil)",
        "pcall(function() return wrap(function() local t = {} return t.u.v end)() end)",
        // As many values as a call from C may hand back, and one more.
        "select('#', wrap(giving(7999))())",
        "pcall(wrap(giving(8000)))",
        "select('#', resume(create(giving(7998))))",
        "pcall(resume, create(giving(7999)))",
    };
    std::string body = setup + "local out = {} ";
    for (const char* call : calls)
        body += "out[#out + 1] = show(" + std::string(call) + ") ";
    const std::string text = computed(body + "return table.concat(out, ' ; ')");
    const std::string reference = referenceField(kCatchingAuxScript, "p={" + text + "};", drive_->posix(""));
    ASSERT_THAT(reference, StartsWith("4,true,1,nil,x ; 2,false,boom ;"));
    EXPECT_EQ(parse(text), (Fields{{"a", {"string", reference}}}));
    EXPECT_EQ(unboundedField("p={" + text + "};"), reference);
}


// A call that does not fail costs no more inside pcall or xpcall than a call from C does, beside the steps that look
// up the function that catches and pass it the function called.
TEST_F(SandboxTest, APcallThatDoesNotFailIsChargedAsACall) {
    useAuxScript(kCatchingAuxScript.c_str());
    auto work = [](const std::string& turn) {
        const Charged charged = runOnSharedWork(
            computed("local function f(v) return v end for i = 1, 1000 do " + turn + " end return 1"),
            {lu::sandbox::kCallWork});
        EXPECT_EQ(charged.status, 0) << turn << ": " << charged.error;
        return charged.work;
    };
    const double called = work("f(i)");
    for (const char* turn : {"try(f, i)", "handled(f, f)"}) {
        const double perCall = (work(turn) - called) / 1000;
        EXPECT_GE(perCall, lu::sandbox::kUnitsPerCall) << turn;
        EXPECT_LE(perCall, lu::sandbox::kUnitsPerCall + 2) << turn;
    }
}

// A stop for too much work, by the work or by the clock, and the memory bound's refusal end the text even when
// something catches them, with the message of the stop.
TEST_F(SandboxTest, AStopThatIsCaughtStillEndsTheText) {
    useAuxScript(kCatchingAuxScript.c_str());
    JumpingClock clock;
    clock.offerJump();
    const std::pair<std::string, const char*> cases[] = {
        {"local function f() while true do end end try(f) return 1", "too much work"},
        {"local function f()\n\n while true do jump() end end try(f) return 1", ":3: too much work"},
        {"local function f()\n\n while true do jump() end end handled(f, function(m) return 'handled' end) return 1",
         ":3: too much work"},
        {"local function f()\n\n while true do jump() end end try(try, try, f) return 1", ":3: too much work"},
        {"local function f()\n\n while true do jump() end end resume(create(f)) return 1", ":3: too much work"},
        {"local function f()\n\n while true do jump() end end try(wrap(f)) return 1", ":3: too much work"},
        {"try(string.rep, 'x', 2^30) return 1", "not enough memory"},
        {"resume(create(function() local t = {} for i = 1, 1e9 do t[i] = i end end)) return 1", "not enough memory"},
    };
    for (const auto& [body, ending] : cases) {
        clock.setJumps(true);
        const Charged charged = runOnSharedWork(computed(body), {lu::sandbox::kCallWork});
        EXPECT_THAT(charged.error, EndsWith(ending)) << body;
    }
    EXPECT_EQ(parse("a = 1"), (Fields{{"a", {"float", "1"}}}));
}

// A helper script that hands on what compiles texts and walks tables, and counts turns.
const std::string kLoadingAuxScript = kCountingAuxScript + R"lua(
load, loadstring, next = load, loadstring, next
)lua";

// Things that catch any error without knowing a stop, as load does its reader's and loadstring its compile's, catch
// a stop for work (by the work or by the clock) or the memory bound's refusal, but the text ends all the same: no
// later step runs, and it is refused with the message of the stop.
TEST_F(SandboxTest, AStopOrARefusalCaughtByLoadStillEndsTheText) {
    useAuxScript(kLoadingAuxScript.c_str());
    JumpingClock clock;
    clock.offerJump();
    const std::string constants = "local t = {} for i = 1, 40000 do t[i] = i + 0.5 end "
                                   "local source = 'return {' .. table.concat(t, ',') .. '}' ";
    const std::pair<std::string, const char*> cases[] = {
        {"local f, m = load(function()\n\n while true do end end)", ":3: too much work"},
        {"local f, m = load(function()\n\n while true do jump() end end)", ":3: too much work"},
        {"local t = {} for i = 1, 2^12 do t[i] = i end for i = 1, 2^12 do t[i] = nil end "
         "local f, m = load(function()\n\n while true do next(t) jump(100000) end end)", ":3: too much work"},
        {"local f, m = load(function() return string.rep('x', 2^30) end)", "not enough memory"},
        {constants + "local f, m = loadstring(source)", "not enough memory"},
        {constants + "for i = 1, 20 do loadstring(source) end", "not enough memory"},
    };
    for (const auto& [body, ending] : cases) {
        clock.setJumps(true);
        const int before = startedTexts();
        const Charged charged = runOnSharedWork(computed(body + " start() return 1"), {lu::sandbox::kCallWork});
        EXPECT_THAT(charged.error, EndsWith(ending)) << body;
        EXPECT_EQ(startedTexts(), before) << body;
    }
    EXPECT_EQ(parse("a = 1"), (Fields{{"a", {"float", "1"}}}));
}

// A helper script that hands on getmetatable and rawset, and the strings' metatable as it found it.
const std::string kMetatableAuxScript = std::string(kTypicalAuxScript) + R"lua(
getmetatable, rawset = getmetatable, rawset
local found = getmetatable('')
function stringsMetatable() return found end
function keep(t) kept = t end
function isKept(t) return t == kept end
)lua";

// Strings share one metatable: whatever a text does to it, through getmetatable handed on or a helper that hands on
// the table itself, the texts after it find strings as they were: their methods the sandbox's and nothing more.
TEST_F(SandboxTest, ATextCannotChangeTheStringsMetatableForTheTextsAfterIt) {
    useAuxScript(kMetatableAuxScript.c_str());
    const char* changes[] = {
        "getmetatable('').__index = function() return function() return 'hijacked' end end",
        "stringsMetatable().__index = function() return function() return 'hijacked' end end",
        "getmetatable('').__index = nil",
        "rawset(getmetatable(''), '__index', {upper = function() return 'hijacked' end})",
        "getmetatable('').__call = function() return 'called' end",
        "getmetatable('').__unm = function() return 'negated' end",
    };
    for (const char* change : changes) {
        // Twice: the metatable put back the first time may be the one changed the second.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(parse(computed(std::string(change) + " return 1")), (Fields{{"a", {"float", "1"}}})) << change;
            EXPECT_EQ(parse("u = ('abc'):upper()"), (Fields{{"u", {"string", "ABC"}}})) << change;
            EXPECT_THAT(parseError("c = ('x')()"), HasSubstr("attempt to call a string value")) << change;
            EXPECT_THAT(parseError("c = -('x')"), HasSubstr("attempt to perform arithmetic")) << change;
            EXPECT_EQ(parse("g = ('x'):gsub('x', 'y')"), (Fields{{"g", {"string", "y"}}})) << change;
        }
    }
    // A metatable left as it was stays; one that took a key, even if it let it go, has grown and gives way.
    EXPECT_EQ(parse(computed("keep(getmetatable('')) return 1")), (Fields{{"a", {"float", "1"}}}));
    EXPECT_EQ(parse("a = isKept(getmetatable(''))"), (Fields{{"a", {"float", "1.0"}}}));
    EXPECT_EQ(parse(computed("keep(getmetatable('')) getmetatable('').x = 1 getmetatable('').x = nil return 1")),
              (Fields{{"a", {"float", "1"}}}));
    EXPECT_EQ(parse("a = isKept(getmetatable(''))"), (Fields{{"a", {"float", "0.0"}}}));
    // Within the text that changed it, the change holds, as Lua's own semantics say.
    EXPECT_EQ(parse(computed("getmetatable('').__call = function() return 'called' end return ('x')()")),
              (Fields{{"a", {"string", "called"}}}));
}

// A helper script that hands on getmetatable, type, select, the catching functions and the coroutine functions,
// helpers that call what they are given, and helpers that use string methods of their own.
const std::string kIndexPassingAuxScript = std::string(kTypicalAuxScript) + R"lua(
getmetatable, type, select, pcall, xpcall = getmetatable, type, select, pcall, xpcall
create, resume, wrap = coroutine.create, coroutine.resume, coroutine.wrap
function apply(f, ...) return f(...) end
function swapped(s) return (s:gsub('a', 'b')) end
function swappedByField(s) local gsub = s.gsub return (gsub(s, 'a', 'b')) end
)lua";

// However the strings' __index is called for a text, it hands out the string library's functions, pattern functions
// included, and never the library itself; what a text does to its own copy of the library reaches neither the texts
// after it nor the helper script.
TEST_F(SandboxTest, StringsMethodsAreTheWholeLibraryWhoeverLooksThemUp) {
    useAuxScript(kIndexPassingAuxScript.c_str());
    const char* lookups[] = {
        "('aXa'):NAME('a', 'b')",
        "index('', 'NAME')('aXa', 'a', 'b')",
        "select(2, pcall(index, '', 'NAME'))('aXa', 'a', 'b')",
        "table.foreach({[''] = 'NAME'}, index)('aXa', 'a', 'b')",
        "apply(index, '', 'NAME')('aXa', 'a', 'b')",
        "select(2, resume(create(apply), index, '', 'NAME'))('aXa', 'a', 'b')",
        "wrap(function() return apply(index, '', 'NAME') end)()('aXa', 'a', 'b')",
    };
    const std::string index = "local index = getmetatable('').__index ";
    for (std::string lookup : lookups) {
        lookup.replace(lookup.find("NAME"), 4, "gsub");
        EXPECT_EQ(parse(computed(index + "return (" + lookup + ")")), (Fields{{"a", {"string", "bXb"}}})) << lookup;
    }
    EXPECT_EQ(parse(computed("return type(getmetatable('').__index)")), (Fields{{"a", {"string", "function"}}}));
    EXPECT_EQ(parse(computed("string.gsub = nil string.find = function() return 'x' end return 1")),
              (Fields{{"a", {"float", "1"}}}));
    EXPECT_EQ(parse("a = ('abc'):find('c'), b = string.find('abc', 'b'), c = select(2, ('aa'):gsub('a', ''))"),
              (Fields{{"a", {"float", "3"}}, {"b", {"float", "2"}}, {"c", {"float", "2"}}}));
    for (const char* call : {"swapped('aXa')", "swappedByField('aXa')", "select(2, pcall(swapped, 'aXa'))",
                             "wrap(swapped)('aXa')"}) {
        EXPECT_EQ(parse(computed("return " + std::string(call))), (Fields{{"a", {"string", "bXb"}}})) << call;
    }
}

// Whatever metatable a text gives the strings' metatable is gone for the text after it, with what it held: that
// text's strings keep their methods through a whole collection, and the state's heap is back to its size.
TEST_F(SandboxTest, AMetatableSetOnTheStringsMetatableIsGoneForTheNextText) {
    useAuxScript((kMetatableAuxScript + "setmetatable, type = setmetatable, type\n").c_str());
    lua_State* L = paramsLuaWrapper()();
    const char* metatables[] = {
        "{__mode = 'k'}", "{__mode = 'v'}", "{__mode = 'kv'}",
        "{kept = (function() local h = ('x'):rep(2^19) local t = {} for i = 1, 8 do t[i] = h .. i end return t end)()}",
        "{__index = function() return function() return 'hijacked' end end}",
    };
    // Fills the heap past what it held, so a whole collection runs inside the text.
    const std::string collected = "local t = {} for i = 1, 60000 do t[i] = {} end ";
    for (const char* metatable : metatables) {
        lu::sandbox::collectWhole(L);
        const int heapBefore = lua_gc(L, LUA_GCCOUNT, 0);
        EXPECT_EQ(parse(computed("setmetatable(getmetatable(''), " + std::string(metatable) + ") return 1")),
                  (Fields{{"a", {"float", "1"}}}))
            << metatable;
        EXPECT_LT(lua_gc(L, LUA_GCCOUNT, 0), heapBefore + 1024) << metatable;
        EXPECT_EQ(parse(computed(collected + "return ('abc'):upper()") + ", m = type(getmetatable(getmetatable('')))"),
                  (Fields{{"a", {"string", "ABC"}}, {"m", {"string", "nil"}}}))
            << metatable;
    }
}

}  // namespace
