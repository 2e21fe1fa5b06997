/*
 * Tests that writeParams turns a parsed property list and its named arrays back into text. The
 * fixture's parseInto runs text through parseParams with the static, animated and array handlers,
 * so one parse fills both containers. roundTrip parses, writes, parses the output again and
 * compares the properties, arrays and counts, then returns the written text so tests can inspect
 * it. The tests cover empty input, line order, each property kind, strings and names with any
 * bytes, and whether the stock Lua 5.1 interpreter reads the written strings back unchanged.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "animated_properties_handler.h"
#include "class_registry.h"
#include "array_handler.h"
#include "params_parser.h"
#include "params_writer.h"
#include "properties.h"
#include "properties_handler.h"
#include "support/user_text_fixture.h"

namespace {

class WriteParamsTest : public UserTextTest {
protected:
    // All three handlers write into the caller's containers: properties go to the list and array
    // fields go to the map.
    void parseInto(const std::string& text, model::PropertyList& properties, lu::NamedArrays& arrays) {
        parseParams(text, {new lu::PropertiesHandler(properties), new lu::AnimatedPropertiesHandler(properties),
                           new lu::ArrayHandler(arrays)});
    }

    // Parses, writes back, parses the written text again and checks that both parses agree.
    std::string roundTrip(const std::string& text) {
        model::PropertyList first;
        lu::NamedArrays firstArrays;
        parseInto(text, first, firstArrays);
        std::string written;
        writeParams(first, firstArrays, written);
        model::PropertyList second;
        lu::NamedArrays secondArrays;
        parseInto(written, second, secondArrays);
        EXPECT_TRUE(model::equalProperties(first, second)) << written;
        EXPECT_EQ(firstArrays, secondArrays) << written;
        // The count check is separate from equalProperties, so a second parse that gains or loses
        // entries fails here too.
        EXPECT_EQ(first.size(), second.size()) << written;
        return written;
    }
};

TEST_F(WriteParamsTest, NothingToWriteAppendsNothing) {
    // writeParams appends to its output. With no properties and no arrays it adds nothing, not
    // even a line break.
    std::string out = "kept";
    writeParams({}, {}, out);
    EXPECT_EQ(out, "kept");
}

TEST_F(WriteParamsTest, PropertiesThenArraysOneALine) {
    model::PropertyList properties;
    lu::NamedArrays arrays;
    parseInto("f = 2, w = array(1, 0.5), v = vec3(1, 2, 3), a = array(3)", properties, arrays);
    // w and a are array fields, so only f and v become properties.
    ASSERT_EQ(properties.size(), 2u);
    // Properties keep their list order; parsing gave them in table order.
    std::string expectedProperties;
    for (const auto& property : properties)
        expectedProperties += "\r\n" + property->toString();
    std::string out;
    writeParams(properties, arrays, out);
    // Each entry starts with CRLF and ends with a semicolon, and arrays come after all properties.
    // a is written before w even though w was parsed first, and floats print with six decimals.
    EXPECT_EQ(out, expectedProperties + "\r\na = array(3.000000);\r\nw = array(1.000000,0.500000);");
}

// Unsigned properties are left out: their text form is a plain number, which reads back as a float.
TEST_F(WriteParamsTest, EveryOtherKindOfPropertyParsesBackToItself) {
    roundTrip(
        "f = 1.5, s = 'text', v2 = vec2(1, 2), v3 = vec3(1, 2, 3), v4 = vec4(1, 2, 3, 4), "
        "g = argument(3), m = animation(2, 0, 1, 1, 5), n = anim(0, 1, 2, 7), "
        "mv = animation(4, 0, vec3(1, 2, 3), 1, vec3(0, 0, 0)), w = array(1, 2.25)");
}

TEST_F(WriteParamsTest, StringsAndNamesWithAnyBytesParseBackToThemselves) {
    // The names are chosen so they cannot be plain identifiers: a space, the keyword end, a
    // leading digit, a newline and a quote all force the bracketed, quoted key form checked below.
    const std::string written = roundTrip(
        "s = 'quote \" and \\\\ backslash', nl = 'line\\nbreak\\r\\n', ctl = 'bell\\7tab\\tesc\\27del\\127', "
        "nul = 'a\\0b', code = '\"; os.exit(); x = \"', "
        "['with space'] = 1, ['end'] = 'keyword', ['1x'] = 2, ['x\\ny'] = array(1), ['q\"'] = 'v'");
    EXPECT_THAT(written, ::testing::HasSubstr("[\"with space\"] = 1.000000;"));
    EXPECT_THAT(written, ::testing::HasSubstr("[\"end\"] = \"keyword\";"));
    // The newline inside the name is written as a three-digit decimal escape.
    EXPECT_THAT(written, ::testing::HasSubstr("[\"x\\010y\"] = array(1.000000);"));
}

// The plain Lua interpreter reads the written text as the same values.
TEST_F(WriteParamsTest, WrittenStringsReadTheSameInTheReferenceInterpreter) {
    model::PropertyList properties;
    lu::NamedArrays arrays;
    // The explicit length of 16 keeps the embedded NUL and the bytes after it in the string. Two
    // bytes above 0x7f are then appended.
    const std::string value = std::string("a\"b\\c\nd\re\0f\x01g\x7fh", 16) + "\xc3\xa9";
    model::Ref<model::StringProperty> property = model::ClassRegistry::instance().create<model::StringProperty>();
    property->name = "odd key\t";
    property->value = value;
    properties.push_back(property);
    std::string written;
    writeParams(properties, arrays, written);

    const std::string script = drive_->posix("check.lua");
    // The written text is wrapped in a table constructor, as the sandbox does. Each key and value
    // is then printed with no separators, so one property prints as key=value.
    std::ofstream(script, std::ios::binary) << "p={" << written << "}\n"
                                            << "for k, v in pairs(p) do io.write(k, '=', v) end\n";
    FILE* lua = popen(("lua5.1 " + script).c_str(), "r");
    ASSERT_NE(lua, nullptr);
    std::string output;
    char buffer[256];
    // The pipe is read until fread returns 0, so output of any length is collected.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, lua)) > 0;)
        output.append(buffer, n);
    // A nonzero status means the interpreter failed on the script or could not be started.
    ASSERT_EQ(pclose(lua), 0);
    EXPECT_EQ(output, "odd key\t=" + value);
}

}  // namespace
