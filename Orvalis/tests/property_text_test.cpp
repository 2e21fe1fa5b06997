/*
 * Tests the text line each property produces with toString: a Lua assignment of the form "name =
 * value;". Floats print with six decimals and vectors as vec2/vec3/vec4 calls. Argument properties
 * print as argument(n), and animated ones as animation(argument, time,value,...). String values
 * are also run through a real Lua interpreter to check they come back as the same bytes. named
 * builds a property through the shared registry and sets its name.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "class_registry.h"
#include "properties.h"

namespace {

using model::ClassRegistry;

ClassRegistry& registry() { return ClassRegistry::instance(); }

template <class T>
model::Ref<T> named(const char* name) {
    model::Ref<T> property = registry().create<T>();
    property->name = name;
    return property;
}

TEST(PropertyText, EachClassHasItsAssignmentForm) {
    auto f = named<model::FloatProperty>("alpha");
    f->value = 0.5f;
    auto u = named<model::UIntProperty>("count");
    u->value = 42;
    auto v2 = named<model::Vec2fProperty>("uv");
    v2->value.set(1, 2);
    auto v3 = named<model::Vec3fProperty>("alpha");
    v3->value.set(1, 0, 0);
    auto v4 = named<model::Vec4fProperty>("color");
    v4->value.set(0.25f, -1, 0, 1.5f);
    auto s = named<model::StringProperty>("alpha");
    s->value = "abc";
    auto a = named<model::ArgumentProperty>("alpha");
    a->argument = 7;
    auto af = named<model::AnimatedFloatProperty>("alpha");
    af->argument = 7;
    af->keys = {{0.0, 1.0f}, {10.0, 0.5f}};
    auto av2 = named<model::AnimatedVec2fProperty>("uv");
    av2->argument = 1;
    av2->keys = {{0.5, osg::Vec2f(1, 2)}};
    auto av3 = named<model::AnimatedVec3fProperty>("pos");
    av3->argument = 2;
    av3->keys = {{0.0, osg::Vec3f(1, 2, 3)}, {1.0, osg::Vec3f(-1, 0, 0)}};
    auto av4 = named<model::AnimatedVec4fProperty>("col");
    av4->argument = 3;
    av4->keys = {{2.0, osg::Vec4f(0, 0, 0, 1)}};

    // In animation lines only the comma after the argument is followed by a space. Times and
    // values then alternate, and each vector value is written as its own vecN call.
    const std::pair<model::Ref<model::IProperty>, const char*> cases[] = {
        {f, "alpha = 0.500000;"},
        {u, "count = 42;"},
        {v2, "uv = vec2(1.000000,2.000000);"},
        {v3, "alpha = vec3(1.000000,0.000000,0.000000);"},
        {v4, "color = vec4(0.250000,-1.000000,0.000000,1.500000);"},
        {s, "alpha = \"abc\";"},
        {a, "alpha = argument(7);"},
        {af, "alpha = animation(7, 0.000000,1.000000,10.000000,0.500000);"},
        {av2, "uv = animation(1, 0.500000,vec2(1.000000,2.000000));"},
        {av3, "pos = animation(2, 0.000000,vec3(1.000000,2.000000,3.000000),1.000000,vec3(-1.000000,0.000000,0.000000));"},
        {av4, "col = animation(3, 2.000000,vec4(0.000000,0.000000,0.000000,1.000000));"},
    };
    for (const auto& [property, text] : cases)
        EXPECT_EQ(property->toString(), text);
}

TEST(PropertyText, NewAndEdgeValues) {
    // New properties carry the name "UnNamed". The default argument 0xFFFFFFFF prints as the
    // unsigned decimal 4294967295.
    EXPECT_EQ(registry().create<model::FloatProperty>()->toString(), "UnNamed = 0.000000;");
    EXPECT_EQ(registry().create<model::ArgumentProperty>()->toString(), "UnNamed = argument(4294967295);");
    EXPECT_EQ(registry().create<model::FloatProperty>("x", -2.0f)->toString(), "x = -2.000000;");
    EXPECT_EQ(registry().create<model::FloatProperty>("x", 1.5f)->toString(), "x = 1.500000;");
    EXPECT_EQ(registry().create<model::UIntProperty>("x", 0xFFFFFFFFu)->toString(), "x = 4294967295;");

    auto one = named<model::AnimatedFloatProperty>("N");
    one->argument = 3;
    one->keys = {{0.0, 1.0f}};
    EXPECT_EQ(one->toString(), "N = animation(3, 0.000000,1.000000);");

    // Without keys the argument closes the call directly.
    auto none = named<model::AnimatedVec3fProperty>("N");
    none->argument = 3;
    EXPECT_EQ(none->toString(), "N = animation(3);");
    EXPECT_EQ(registry().create<model::AnimatedFloatProperty>()->toString(), "UnNamed = animation(4294967295);");
}

TEST(PropertyText, LargeValuesKeepAllDigits) {
    // Values print in fixed notation, not exponent form: 3.0e38 prints all its integer digits,
    // starting "3000", and still ends with six decimals.
    auto big = registry().create<model::FloatProperty>("x", 3.0e38f);
    const std::string text = big->toString();
    EXPECT_EQ(text.substr(0, 8), "x = 3000");
    EXPECT_EQ(text.substr(text.size() - 8), ".000000;");

    auto key = named<model::AnimatedFloatProperty>("k");
    key->argument = 1;
    key->keys = {{1e300, 0.0f}};
    // The expected length is the prefix, the 301 integer digits of 1e300, ".000000" (7), the comma
    // (1), "0.000000" (8) and ");" (2).
    EXPECT_EQ(key->toString().size(), std::string("k = animation(1, ").size() + 301 + 7 + 1 + 8 + 2);
}

TEST(PropertyText, StringsEscapeOnlyWhatLuaNeeds) {
    // Only quote, backslash, newline, carriage return and NUL are escaped, while commas, colons
    // and semicolons stay as they are. NUL becomes the three-digit "\000", so a following digit
    // (here '1') is not read by Lua as part of the same decimal escape.
    const std::pair<std::string, const char*> cases[] = {
        {"plain text: a,b;c", "s = \"plain text: a,b;c\";"},
        {"say \"hi\"", "s = \"say \\\"hi\\\"\";"},
        {"C:\\maps\\a.dds", "s = \"C:\\\\maps\\\\a.dds\";"},
        {"two\nlines\r", "s = \"two\\nlines\\r\";"},
        {std::string("nul\0" "1", 5), "s = \"nul\\0001\";"},
        {"", "s = \"\";"},
    };
    for (const auto& [value, text] : cases) {
        // The value is assigned after creation so it can hold embedded NULs that a C-string
        // argument would cut off.
        auto p = registry().create<model::StringProperty>("s", "");
        p->value = value;
        EXPECT_EQ(p->toString(), text);
    }
}

// Runs the line in Lua and returns the global s as bytes.
std::string luaValueOf(const std::string& line) {
    // Each call uses a fresh Lua state, so globals from one line cannot leak into the next. result
    // stays "<error>" if the line fails to load or run, or leaves s without a string value. That
    // marker never equals a tested value.
    lua_State* L = luaL_newstate();
    std::string result = "<error>";
    if (luaL_loadstring(L, line.c_str()) == 0 && lua_pcall(L, 0, 0, 0) == 0) {
        lua_getglobal(L, "s");
        size_t length = 0;
        // lua_tolstring reports the length, so embedded NUL bytes are kept in the result.
        if (const char* text = lua_tolstring(L, -1, &length))
            result.assign(text, length);
    }
    lua_close(L);
    return result;
}

TEST(PropertyText, StringLinesReadBackInLuaAsTheSameBytes) {
    // Every byte value from 0 to 255 in one string, covering control bytes and high bytes
    // together.
    std::string everyByte;
    for (int c = 0; c < 256; ++c)
        everyByte += static_cast<char>(c);
    const std::string values[] = {
        "abc",
        "quote\" and backslash\\",
        // A crafted value must stay a value, never become code.
        "\"; os.exit(1); s = \"x",
        std::string("\0" "123\n\r\\\"", 8),
        everyByte,
    };
    for (const std::string& value : values) {
        auto p = registry().create<model::StringProperty>("s", "");
        p->value = value;
        // The line printed on failure shows how the value was escaped.
        EXPECT_EQ(luaValueOf(p->toString()), value) << p->toString();
    }
}

}  // namespace
