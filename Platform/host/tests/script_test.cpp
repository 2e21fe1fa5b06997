/*
 * Tests the scripting layer. A Primitive makes its function callable by name while it lives, and
 * call_function looks it up and passes an array of Values. Failures surface as ScriptError,
 * ArgCountError or ConversionError with fixed messages. Values convert to ints, strings, nodes and
 * materials, and collect_values frees the heap-made ones.
 */
#include <gtest/gtest.h>

#include <functional>

#include "host.h"
#include "host/scene.h"

namespace {

// Ignores the arguments and returns their count as an interned Integer, which counts as a heap
// value for collect_values.
Value* count_args_cf(Value**, int count) { return Integer::intern(count); }

// check_arg_count throws before args[1] is read when the count is not 2.
Value* second_arg_cf(Value** args, int count) {
    check_arg_count(u"SecondArg", 2, count);
    return args[1];
}

TEST(ScriptFunctions, CallByNameWithValues) {
    Primitive count(u"CountArgs", count_args_cf);
    Primitive second(u"SecondArg", second_arg_cf);
    Integer one(1), two(2);

    EXPECT_EQ(hoststub::call_function(u"CountArgs", {&one, &two, &one})->to_int(), 3);
    // The result is the very argument object, not a copy.
    EXPECT_EQ(hoststub::call_function(u"SecondArg", {&one, &two}), &two);
    try {
        hoststub::call_function(u"NoSuchFunction", {});
        FAIL();
    } catch (const ScriptError& e) {
        EXPECT_STREQ(e.what(), "Unknown function: NoSuchFunction");
    }
    // Frees the interned result of the CountArgs call.
    hoststub::collect_values();
}

TEST(ScriptFunctions, ArgCountErrorNamesTheFunctionAndBothCounts) {
    Primitive second(u"SecondArg", second_arg_cf);
    Integer one(1);
    try {
        hoststub::call_function(u"SecondArg", {&one});
        FAIL();
    } catch (const ArgCountError& e) {
        EXPECT_EQ(e.function(), u"SecondArg");
        EXPECT_EQ(e.expected(), 2);
        EXPECT_EQ(e.given(), 1);
        EXPECT_STREQ(e.what(), "Wrong number of arguments in call to SecondArg: expected 2, got 1");
    }
}

// A later Primitive with the same name shadows the earlier one, and the name is listed once. When
// it is destroyed, lookup finds the earlier one again.
TEST(ScriptFunctions, RegistryFollowsPrimitiveLifetimes) {
    Primitive outer(u"Shared", count_args_cf);
    {
        Primitive inner(u"Shared", second_arg_cf);
        EXPECT_EQ(hoststub::find_function(u"Shared"), &inner);
        EXPECT_EQ(hoststub::function_names(), std::vector<MSTR>{u"Shared"});
    }
    EXPECT_EQ(hoststub::find_function(u"Shared"), &outer);
    EXPECT_EQ(MSTR(outer.name()), u"Shared");
}

TEST(ScriptValues, ConversionsOfEachKind) {
    hoststub::Scene scene;
    INode* node = scene.create_node(u"Box01");
    Mtl* mtl = scene.create_material(u"Rock");
    Integer integer(7);
    String text(u"t\u00e9xt");
    NodeValue nodeValue(node);
    MtlValue mtlValue(mtl);

    EXPECT_EQ(integer.to_int(), 7);
    EXPECT_EQ(MSTR(text.to_string()), u"t\u00e9xt");
    EXPECT_EQ(nodeValue.to_node(), node);
    EXPECT_EQ(mtlValue.to_mtl(), mtl);
    EXPECT_EQ(mtlValue.to_mtlbase(), mtl);
    // The undefined value converts to null for node and material, though converting it to a string
    // throws.
    EXPECT_EQ(undefined.to_node(), nullptr);
    EXPECT_EQ(undefined.to_mtl(), nullptr);
    EXPECT_EQ(NodeValue(nullptr).to_node(), nullptr);

    EXPECT_EQ(integer.describe(), u"7");
    // A node describes itself as "$" followed by its name, and a material by its name alone.
    EXPECT_EQ(nodeValue.describe(), u"$Box01");
    EXPECT_EQ(mtlValue.describe(), u"Rock");
}

TEST(ScriptValues, WrongKindThrowsConversionError) {
    hoststub::Scene scene;
    Integer integer(7);
    String text(u"Box01");
    NodeValue node(scene.create_node(u"Box01"));
    const struct {
        const char* name;
        std::function<void()> convert;
        const char* message;
    } cases[] = {
        {"integer to node", [&] { integer.to_node(); }, "Unable to convert: 7 to type: Node"},
        {"text to material", [&] { text.to_mtl(); }, "Unable to convert: Box01 to type: Material"},
        {"node to integer", [&] { node.to_int(); }, "Unable to convert: $Box01 to type: Integer"},
        {"undefined to string", [&] { undefined.to_string(); }, "Unable to convert: undefined to type: String"},
        {"node to material base", [&] { node.to_mtlbase(); }, "Unable to convert: $Box01 to type: Material"},
    };
    for (const auto& c : cases) {
        try {
            c.convert();
            // ADD_FAILURE rather than FAIL, so the loop goes on to the remaining cases.
            ADD_FAILURE() << c.name;
        } catch (const ConversionError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

// live_values counts values made on the heap, both interned and new ones but not those on the
// stack. Collecting brings it to 0 while the stack Integer stays usable.
TEST(ScriptValues, CollectFreesOnlyValuesMadeWithNew) {
    const auto before = hoststub::live_values();
    Integer onStack(1);
    Value* a = Integer::intern(5);
    Value* b = new String(u"x");
    EXPECT_EQ(hoststub::live_values(), before + 2);
    EXPECT_EQ(a->to_int(), 5);
    EXPECT_EQ(MSTR(b->to_string()), u"x");

    hoststub::collect_values();
    EXPECT_EQ(hoststub::live_values(), 0u);
    EXPECT_EQ(onStack.to_int(), 1);
}

}  // namespace
