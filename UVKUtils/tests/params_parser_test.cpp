#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kx/exception.h"
#include "params_lua_wrapper.h"
#include "params_parser.h"
#include "support/recording_handler.h"
#include "support/user_text_fixture.h"

namespace {

using Fields = UserTextTest::Fields;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using ParseParamsTest = UserTextTest;

struct ParseCase {
    const char* text;
    Fields expected;
};

TEST_F(ParseParamsTest, EveryKindOfValueBecomesItsList) {
    const ParseCase cases[] = {
        {"a = 1, b = true, c = 'x'", {{"a", {"float", "1"}}, {"b", {"float", "1.0"}}, {"c", {"string", "x"}}}},
        {"a = 0.5; b = false", {{"a", {"float", "0.5"}}, {"b", {"float", "0.0"}}}},
        {"a = '12', b = ' 7 '", {{"a", {"float", "12"}}, {"b", {"float", " 7 "}}}},
        {"a = 1/3", {{"a", {"float", "0.33333333333333"}}}},
        {"s = 'a\\0b'", {{"s", {"string", std::string("a\0b", 3)}}}},
        {"v = vec3(1, 2, 3)", {{"v", {"vec3", "1", "2", "3"}}}},
        {"t = {'array', 1, 2}", {{"t", {"array", "1", "2"}}}},
        {"t = {'x', {1}, {{2}}}", {{"t", {"x", "1", "2"}}}},
        // Booleans, functions and named entries inside a table leave no trace.
        {"t = {'x', true, print, 3, k = 4}", {{"t", {"x", "3"}}}},
        {"m = animation(5, 0, vec2(1, 2))", {{"m", {"animation_vec2", "5", "0", "vec2", "1", "2"}}}},
        // Positional values have no name: skipped, and the fields after them still come.
        {"'loose', a = 1, 7", {{"a", {"float", "1"}}}},
        {"[1] = 2, [true] = 3, ['with space'] = 4", {{"with space", {"float", "4"}}}},
        // Undefined names are nil, and a nil field is not in the table.
        {"a = undefined_name", {}},
        {"babylonjs_GUID = 1a2b3c4d-aaaa-bbbb-cccc-0123456789ab\na = 1", {{"a", {"float", "1"}}}},
        {"a = 1; babylonjs_GUID=x-y-z-w-v b = 2", {{"a", {"float", "1"}}, {"b", {"float", "2"}}}},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(parse(c.text), c.expected) << c.text;
}

TEST_F(ParseParamsTest, ErrorsNameTheirCause) {
    const std::pair<const char*, const char*> cases[] = {
        {"a = ", "Parser error:[string \"p={a = };\"]:1: unexpected symbol near '}'."},
        {"a = math.floor", "Invalid right side of expression for variable: 'a'."},
        {"a = {}", "Invalid right side of expression for variable: 'a'."},
        {"a = {true, false}", "Invalid right side of expression for variable: 'a'."},
        {"a = nofunction(1)",
         "Parser error:[string \"p={a = nofunction(1)};\"]:1: attempt to call global "
         "'nofunction' (a nil value)."},
        {"}; p = 5; q = {", "Parser error."},
        // Messages name the text by its first line, cut short.
        {"alpha = 1, beta = 2, gamma = 3, delta = 4, epsilon = 5, zeta = 6,\nb = ",
         "Parser error:[string \"p={alpha = 1, beta = 2, gamma = 3, delta = 4, epsilon = 5, zeta...\"]:2: "
         "unexpected symbol near '}'."},
        {"a = 1,\r\nb = nofunction(1)",
         "Parser error:[string \"p={a = 1,...\"]:2: attempt to call global 'nofunction' (a nil value)."},
        {"a = nofunction(1), bbbbbbbbbbbbbbbbbb = 22",
         "Parser error:[string \"p={a = nofunction(1), bbbbbbbbbbbbbbbbbb = ...\"]:1: attempt to call global "
         "'nofunction' (a nil value)."},
        // A comma after the identifier stays and breaks the text.
        {"babylonjs_GUID = 1a2b3c4d-aaaa-bbbb-cccc-0123456789ab, a = 1", "Parser error:"},
    };
    for (const auto& [text, message] : cases)
        EXPECT_THAT(parseError(text), StartsWith(message)) << text;
}

TEST_F(ParseParamsTest, EmptyTextMakesNoState) {
    parseParams("", {});
    EXPECT_FALSE(paramsLuaWrapper().hasState());
    parseParams("a = 1", {});
    EXPECT_TRUE(paramsLuaWrapper().hasState());
}

TEST_F(ParseParamsTest, FirstAcceptingHandlerTakesTheFieldAlone) {
    kx::Ptr<RecordingHandler> strings(new RecordingHandler({"string"}));
    kx::Ptr<RecordingHandler> floats(new RecordingHandler({"float", "string"}));
    parseParams("a = 'x', b = 2, c = vec3(1, 2, 3)", {strings, floats});
    EXPECT_EQ(strings->fields, (Fields{{"a", {"string", "x"}}}));
    EXPECT_EQ(floats->fields, (Fields{{"b", {"float", "2"}}}));
}

class ThrowingHandler : public lu::FuncHandler {
public:
    bool accepts(const std::string&, const std::string&) override { return true; }
    void handle(const std::string& name, const lu::ValueList&) override {
        throw kx::ExtException("refused " + name, __FILE__, __LINE__);
    }
};

TEST_F(ParseParamsTest, HandlerErrorsPassThroughAndLeaveAnEmptyStack) {
    kx::Ptr<lu::FuncHandler> thrower(new ThrowingHandler);
    EXPECT_THROW(
        try { parseParams("a = 1", {thrower}); } catch (const kx::ExtException& e) {
            EXPECT_STREQ(e.what(), "refused a");
            throw;
        },
        kx::ExtException);
    EXPECT_EQ(lua_gettop(paramsLuaWrapper()()), 0);
    EXPECT_THAT(parseError("a = "), StartsWith("Parser error:"));
    EXPECT_EQ(lua_gettop(paramsLuaWrapper()()), 0);
}

TEST_F(ParseParamsTest, MissingAuxScriptIsReportedOnceAndTextsStillParse) {
    useAuxScript(nullptr);
    EXPECT_EQ(parse("a = 1"), (Fields{{"a", {"float", "1"}}}));
    ASSERT_EQ(exportErrorList().size(), 1u);
    EXPECT_THAT(exportErrorList()[0], StartsWith("Can't load file: " + auxScriptPath() + ". Reason: no file '"));
    EXPECT_THAT(exportErrorList()[0], HasSubstr("\tFile: "));
    EXPECT_THAT(parseError("v = vec3(1, 2, 3)"), HasSubstr("attempt to call global 'vec3'"));
    EXPECT_EQ(exportErrorList().size(), 1u);
}

TEST_F(ParseParamsTest, BrokenAuxScriptIsReportedWithLuasReason) {
    const std::pair<const char*, const char*> scripts[] = {
        {"function vec3(", "Reason: "},
        {"error('refused')", "refused"},
        {"while true do end", "too much work"},
        {"local found = ('a'):rep(40):find(('a*'):rep(10) .. 'b')", "too much work"},
        {"local found = ('a'):rep(300):match(('a?'):rep(300))", "pattern too complex"},
    };
    for (const auto& [script, reason] : scripts) {
        useAuxScript(script);
        exportErrorList().clear();
        EXPECT_EQ(parse("a = 2"), (Fields{{"a", {"float", "2"}}})) << script;
        ASSERT_EQ(exportErrorList().size(), 1u) << script;
        EXPECT_THAT(exportErrorList()[0], StartsWith("Can't load file: " + auxScriptPath())) << script;
        EXPECT_THAT(exportErrorList()[0], HasSubstr(reason)) << script;
    }
}

TEST_F(ParseParamsTest, RepeatedTextGivesTheHandlersTheSameFieldsInTheSameOrder) {
    const std::string text = "z = 1, a = 'x', m = {'array', 2, 3}, q = true, b = 2 * 3";
    std::vector<std::string> firstOrder;
    Fields firstFields;
    for (int run = 0; run < 3; ++run) {
        kx::Ptr<RecordingHandler> recorder(new RecordingHandler);
        parseParams(text, {recorder});
        if (run == 0) {
            firstOrder = recorder->order;
            firstFields = recorder->fields;
            continue;
        }
        EXPECT_EQ(recorder->order, firstOrder) << "run " << run;
        EXPECT_EQ(recorder->fields, firstFields) << "run " << run;
    }
    EXPECT_EQ(firstFields.size(), 5u);
}

// Tables and functions as keys lie where their addresses put them and move the fields' names about in the table,
// from run to run: beside them the fields are handled by name. Without them, in the table's own order.
TEST_F(ParseParamsTest, FieldsBesideKeysPlacedByAddressAreHandledByName) {
    std::string fields;
    std::vector<std::string> names;
    for (int i = 0; i < 24; ++i) {
        names.push_back("f" + std::to_string(100 - i));
        fields += ", " + names.back() + " = " + std::to_string(i);
    }
    std::sort(names.begin(), names.end());
    for (const char* keys : {"[{}] = 1, [{}] = 2", "[function() end] = 1", "[{}] = 1, [true] = 2, [3] = 3"}) {
        kx::Ptr<RecordingHandler> recorder(new RecordingHandler);
        parseParams(keys + fields, {recorder});
        EXPECT_EQ(recorder->order, names) << keys;
    }
    kx::Ptr<RecordingHandler> recorder(new RecordingHandler);
    parseParams("[1] = 1" + fields, {recorder});
    EXPECT_NE(recorder->order, names);
}

TEST_F(ParseParamsTest, TextsThatCallFunctionsRunEveryTime) {
    useAuxScript(R"lua(
local n = 0
function nextId() n = n + 1; return n end
function tagged(s) n = n + 1; return {"tag", s, n} end
)lua");
    const std::pair<const char*, const char*> texts[] = {
        {"id = nextId()", "id"},
        {"t = tagged 'x'", "t"},
        {"t = tagged {1}", "t"},
        {"id = ('x'):len() + nextId()", "id"},
        {"id = (function() return nextId() end)()", "id"},
    };
    for (const auto& [text, name] : texts) {
        const Fields first = parse(text), second = parse(text);
        ASSERT_EQ(first.count(name), 1u) << text;
        EXPECT_NE(first.at(name), second.at(name)) << text;
    }
}

TEST_F(ParseParamsTest, AKeptTextIsForgottenWithItsState) {
    // Without a script the global is nil and the field is left out; the new script makes it a function.
    useAuxScript(nullptr);
    EXPECT_EQ(parse("a = f, b = 1"), (Fields{{"b", {"float", "1"}}}));
    EXPECT_EQ(parse("a = f, b = 1"), (Fields{{"b", {"float", "1"}}}));
    useAuxScript("function f() end");
    EXPECT_EQ(parseError("a = f, b = 1"), "Invalid right side of expression for variable: 'a'.");
}

class TextWorkTest : public UserTextTest {
protected:
    void SetUp() override { useAuxScript(kCountingAuxScript.c_str()); }
    // A text that never ends, told apart from the others by its number.
    static std::string endless(int number) {
        return "id = " + std::to_string(number) + ", a = start() + (function() while true do end end)()";
    }
    // A text of the kind real scenes hold on every node, told apart by its number.
    static std::string ordinary(int number) {
        const std::string n = std::to_string(number);
        return "kind = 'door', weight = 7, pos = vec3(" + n + ", 1, 2), tag = 'n" + n + "'";
    }
    // The texts parsed as one export of a new state, the clock jumping or not: each text's fields or message and
    // the work it was charged, then what the export's work has left.
    static std::vector<std::string> exportOutcomes(JumpingClock& clock, const std::vector<std::string>& texts,
                                                   bool jumps) {
        paramsLuaWrapper().close();
        clock.offerJump();
        clock.setJumps(jumps);
        std::vector<std::string> outcomes;
        ExportUserTexts exported;
        for (const std::string& text : texts) {
            try {
                outcomes.push_back(::testing::PrintToString(parse(text)));
            } catch (const kx::ExtException& e) {
                outcomes.push_back(e.what());
            }
            outcomes.back() += " | " + std::to_string(paramsLuaWrapper().textWork().lastWork);
        }
        outcomes.push_back(std::to_string(paramsLuaWrapper().textWork().left));
        return outcomes;
    }
};

TEST_F(TextWorkTest, ATextStoppedForTooMuchWorkFailsAtOnceWithTheSameMessageWhenItComesBack) {
    const std::string first = parseError(endless(1));
    EXPECT_THAT(first, AllOf(StartsWith("Parser error:"), HasSubstr("too much work")));
    EXPECT_EQ(parseError(endless(1)), first);
    EXPECT_EQ(startedTexts(), 1);
    // Other failures run again: the helpers' state may change them.
    for (int run = 0; run < 2; ++run)
        EXPECT_THAT(parseError("a = start() + nil"), HasSubstr("attempt to perform arithmetic"));
    EXPECT_EQ(startedTexts(), 3);
}

// An export's texts draw on a few texts' work and the share each text run brings: endless texts take what is
// left and no more, ordinary texts never run out after them, and each export starts again from the same.
TEST_F(TextWorkTest, AnExportsTextsShareWorkThatGrowsWithEachText) {
    // More than the texts that the work set aside for a few texts lets run to a call's whole bound.
    constexpr int kEndless = 6;
    static_assert(kEndless >= ParamsLuaWrapper::kExportWork / lu::sandbox::kCallWork + 2);
    constexpr int kOrdinary = 2000;
    for (int exportRun = 0; exportRun < 2; ++exportRun) {
        SCOPED_TRACE(exportRun);
        ExportUserTexts texts;
        const lu::sandbox::SharedWork& work = paramsLuaWrapper().textWork();
        for (int i = 0; i < kEndless; ++i)
            EXPECT_THAT(parseError(endless(i)), AllOf(StartsWith("Parser error:"), HasSubstr("too much work")));
        // The first texts had a call's whole bound; the later ones what was left, their own share.
        EXPECT_EQ(work.left, 0);
        for (int i = 0; i < kOrdinary; ++i)
            ASSERT_EQ(parse(ordinary(i)).size(), 4u) << ordinary(i);
        EXPECT_GT(work.left, kOrdinary * ParamsLuaWrapper::kWorkPerText * 0.9);
        EXPECT_EQ(startedTexts(), kEndless * (exportRun + 1));
    }
    EXPECT_EQ(parse("a = 1"), (Fields{{"a", {"float", "1"}}})) << "outside an export each text has its own bound";
}

// However the clock moves while an export's texts run, every text ends as it would with a steady clock and leaves
// the same work: a text that ends is charged its work, never its time, and one the clock stops is charged all it
// was allowed, as one its work stops. Each export has a new state, as a process that exports once has.
TEST_F(TextWorkTest, AnExportsTextsEndTheSameWhenTheClockJumps) {
    JumpingClock clock;
    std::vector<std::string> texts;
    for (int i = 0; i < 200; ++i)
        texts.push_back(ordinary(i) + ", j = jump()");
    for (int i = 0; i < 5; ++i)
        texts.push_back("id = " + std::to_string(i) + ", a = (function() while true do jump() end end)()");
    texts.push_back("a = (function() local n = 0 for i = 1, 20000 do n = n + i end return n end)()");
    texts.push_back("a = (function() local s, b = string.rep('x', 2^16) jump() for i = 1, 20 do b = s < s end "
                    "return 1 end)()");
    texts.push_back(ordinary(200));
    const std::vector<std::string> steady = exportOutcomes(clock, texts, false);
    EXPECT_EQ(exportOutcomes(clock, texts, true), steady);
    EXPECT_THAT(steady[200], HasSubstr("too much work"));
    EXPECT_THAT(steady[207], StartsWith(::testing::PrintToString(parse(ordinary(200)))));
}

// Once the export's pool is spent, a text that never ends runs its own work, which grows with its length, and the
// share it brings: a short one costs little, a long one what its length pays for.
TEST_F(TextWorkTest, ATextThatNeverEndsCostsWorkInProportionToItsLength) {
    ExportUserTexts texts;
    const lu::sandbox::SharedWork& work = paramsLuaWrapper().textWork();
    int number = 0;
    while (work.left > 0)
        parseError(endless(number++));
    const std::string padded = endless(number++) + ", pad = '" + std::string(10'000, 'p') + "'";
    for (const std::string& text : {endless(number), padded}) {
        EXPECT_THAT(parseError(text), HasSubstr("too much work"));
        // The chunk run is "p={" + text + "};".
        EXPECT_EQ(work.lastWork, lu::sandbox::textWork(text.size() + 5) + ParamsLuaWrapper::kWorkPerText);
    }
    EXPECT_LT(lu::sandbox::textWork(endless(number).size() + 5), 10'000);
}

// Lists of fields as long as real texts hold are kept, alone and after texts that spent the export's pool.
TEST_F(TextWorkTest, LongListsOfFieldsAreKeptAfterTextsThatNeverEnd) {
    EXPECT_EQ(parse(vec3Fields(3000)).size(), 3000u);
    ExportUserTexts texts;
    for (int i = 0; i < 3; ++i)
        parseError(endless(i));
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(parse(vec3Fields(300) + ", id = " + std::to_string(i)).size(), 301u) << i;
    EXPECT_EQ(parse(vec3Fields(3000)).size(), 3000u);
}

// Loops real texts hold, on as many nodes as a scene may give them, each costing what its steps did: every node's
// text is kept, a text of 10,000 appends too.
TEST_F(TextWorkTest, OrdinaryLoopsOnManyNodesAreAllKept) {
    const std::string loops[] = {
        "count = (function() local t = {} for i = 1, 1000 do t[#t + 1] = i end return #t end)()",
        "label = (function() local p = {} for i = 1, 300 do p[i] = string.format('%d:%0.2f', i, i / 3) end "
        "return table.concat(p, ',') end)()",
        "front = (function() local t = {} for i = 1, 300 do table.insert(t, 1, i) end return t[1] end)()",
        "joined = (function() local s = '' for i = 1, 200 do s = s .. i .. ',' end return #s end)()",
        "nested = (function() local t = {} for i = 1, 300 do t[i] = {i, {x = i, y = {i}}} end return #t end)()",
        "filled = (function() local t = {} while #t < 500 do t[#t + 1] = #t end return #t end)()",
    };
    for (const std::string& loop : loops) {
        ExportUserTexts texts;
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(parse(loop + ", id = " + std::to_string(i)).size(), 2u) << loop << " on node " << i;
    }
    ExportUserTexts texts;
    EXPECT_EQ(parse("count = (function() local t = {} for i = 1, 10000 do t[#t + 1] = i end return #t end)()"),
              (Fields{{"count", {"float", "10000"}}}));
}

// A text that fails having filled the string table with strings (past the size its largest block allows) leaves
// them for the collector, not for the texts after it.
TEST_F(TextWorkTest, ATextThatFailsLeavesNothingForTheTextsAfterIt) {
    ExportUserTexts texts;
    EXPECT_THAT(parseError("a = (function() local head = nil for i = 1, 280000 do head = {'k' .. i, head} end "
                           "return 1 end)()"),
                HasSubstr("not enough memory"));
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(parse(ordinary(i) + ", v = vec4(1, 2, 3, 4), w = array(1, 2), n = (function() local t = {} "
                                      "for i = 1, 10 do t[#t + 1] = i end return #t end)()")
                      .size(),
                  7u)
            << i;
    }
}

// A machine as slow as each kind of step may be (jump(ticks) beside it: a millisecond for a call of string.rep
// whose pieces share their chain with 300 strings of their length, 20 microseconds for one among ordinary strings,
// a microsecond for a turn of an empty loop) ends every text of an export as a machine whose clock stands still:
// the count stops what it stops long before the clock could.
TEST_F(TextWorkTest, TextsEndAlikeOnAStillClockAndOnTheSlowestMachine) {
    JumpingClock clock;
    std::vector<std::string> texts = {textRepeatingPieces(300, true, 20000, "jump(10000)")};
    for (int i = 0; i < 3; ++i)
        texts.push_back("id = " + std::to_string(i) + ", a = (function() while true do jump(10) end end)()");
    texts.push_back("a = (function() local rep = string.rep while true do rep('x', 16384) jump(200) end end)()");
    for (int i = 0; i < 20; ++i) {
        texts.push_back("id = " + std::to_string(i) +
                        ", a = (function() local rep = string.rep for i = 1, 1000 do rep('x', 16384) jump(200) end "
                        "return 1 end)()");
    }
    texts.push_back(vec3Fields(300));
    texts.push_back(ordinary(1));
    const std::vector<std::string> still = exportOutcomes(clock, texts, false);
    EXPECT_EQ(exportOutcomes(clock, texts, true), still);
    EXPECT_THAT(still[still.size() - 2], StartsWith(::testing::PrintToString(parse(ordinary(1)))));
    EXPECT_THAT(still[still.size() - 3], StartsWith(::testing::PrintToString(parse(vec3Fields(300)))));
}

TEST_F(ParseParamsTest, FlattenTableReadsTheArrayPartDepthFirst) {
    lua_State* L = paramsLuaWrapper()();
    ASSERT_EQ(luaL_dostring(L, "return {'x', {1, {2.5, 'y'}}, nil, 4}"), 0);
    lu::ValueList out{"before"};
    flattenTable(L, out);
    EXPECT_EQ(std::vector<std::string>(out.begin(), out.end()),
              (std::vector<std::string>{"before", "x", "1", "2.5", "y", "4"}));
    lua_settop(L, 0);
}

}  // namespace
