/*
 * Tests the helpers over model::PropertyList, a list of named Ref<IProperty> entries: lookup,
 * typed reads, addProperty, equalProperties, walks and writers. It also tests Node's name and
 * version storage. Lookups take the first entry with the given name. A typed read succeeds only
 * when that entry is exactly the requested class; otherwise tryGet returns false and leaves its
 * output alone, and get returns the default. Writers put a u32 count before the selected records.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "class_registry.h"
#include "nodes/node.h"
#include "property_list.h"
#include "test_streams.h"

namespace {

using model::PropertyList;
using model::Ref;

model::ClassRegistry& registry() { return model::ClassRegistry::instance(); }

Ref<model::IProperty> floatProperty(const char* name, float value) {
    return registry().create<model::FloatProperty>(name, value);
}
Ref<model::IProperty> stringProperty(const char* name, const char* value) {
    return registry().create<model::StringProperty>(name, value);
}

std::vector<std::string> namesOf(const PropertyList& list) {
    std::vector<std::string> names;
    for (const auto& p : list)
        names.push_back(p->name);
    return names;
}

TEST(PropertyLookup, FirstOfANameDecidesTheClass) {
    PropertyList list = {floatProperty("a", 1.0f), stringProperty("a", "x"), stringProperty("s", "text")};
    // Two entries are named a, and the first, a FloatProperty, is the one found. Names are
    // case-sensitive.
    EXPECT_EQ(model::findProperty(list, "a"), list[0]);
    EXPECT_EQ(model::getProperty<model::IProperty>(list, "a"), list[0]);
    EXPECT_FALSE(model::findProperty(list, "A"));
    EXPECT_FALSE(model::findProperty(list, "missing"));

    std::string text = "untouched";
    // The first a is a float, so tryGetString fails and text is kept, even though a string a
    // follows it.
    EXPECT_FALSE(model::tryGetString(list, "a", text));
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(model::getString(list, "a", "d"), "d");
    EXPECT_EQ(model::getString(list, "s", "d"), "text");
    EXPECT_FALSE(model::getProperty<model::StringProperty>(list, "a"));
    EXPECT_EQ(model::getProperty<model::StringProperty>(list, "s"), list[2]);

    float value = -1.0f;
    EXPECT_TRUE(model::tryGetFloat(list, "a", value));
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(model::getFloat(list, "s", 7.0f), 7.0f);
}

TEST(PropertyLookup, TypedReadsTakeTheExactClassOnly) {
    auto animated = registry().create<model::AnimatedFloatProperty>();
    animated->name = "x";
    PropertyList list = {animated, registry().create<model::UIntProperty>("y", 4u),
                         registry().create<model::Vec3fProperty>("v", 1.0f, 2.0f, 3.0f)};
    float value = 9.0f;
    // An AnimatedFloatProperty and a UIntProperty are not read as float, and value stays 9.
    EXPECT_FALSE(model::tryGetFloat(list, "x", value));
    EXPECT_FALSE(model::tryGetFloat(list, "y", value));
    EXPECT_EQ(value, 9.0f);

    osg::Vec2f v(5, 5);
    // A Vec3fProperty is not read as a Vec2f, so the default (8, 9) comes back.
    EXPECT_FALSE(model::tryGetVec2f(list, "v", v));
    EXPECT_EQ(model::getVec2f(list, "v", osg::Vec2f(8, 9)), osg::Vec2f(8, 9));
    auto uv = registry().create<model::Vec2fProperty>();
    uv->name = "uv";
    uv->value.set(0.5f, 0.25f);
    list.push_back(uv);
    EXPECT_EQ(model::getVec2f(list, "uv", osg::Vec2f()), osg::Vec2f(0.5f, 0.25f));
    EXPECT_EQ(model::getProperty<model::UIntProperty>(list, "y")->value, 4u);
    EXPECT_FALSE(model::getProperty<model::Vec4fProperty>(list, "v"));
}

TEST(PropertyAdd, ReplacesTheFirstOfTheNameInPlaceOrAppends) {
    PropertyList list = {floatProperty("b", 1), floatProperty("a", 2), floatProperty("c", 3)};
    auto newA = stringProperty("a", "new");
    // The new string property takes the float's place at index 1. A name not yet present is
    // appended.
    model::addProperty(list, newA);
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(list[1], newA);
    model::addProperty(list, floatProperty("d", 4));
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"b", "a", "c", "d"}));

    // With two of one name only the first is replaced.
    PropertyList twice = {floatProperty("x", 1), floatProperty("x", 2)};
    model::addProperty(twice, floatProperty("x", 3));
    ASSERT_EQ(twice.size(), 2u);
    // Each entry is wrapped in a one-element list so the two same-named entries can be read apart.
    // Only the first was replaced.
    EXPECT_EQ(model::getFloat({twice[0]}, "x", 0), 3.0f);
    EXPECT_EQ(model::getFloat({twice[1]}, "x", 0), 2.0f);
}

TEST(PropertyListEquality, IgnoresOrderAndReusesMatches) {
    auto x = floatProperty("x", 1.0f);
    auto xSame = floatProperty("x", 1.000001f);
    auto y = floatProperty("y", 2.0f);
    auto z = floatProperty("z", 3.0f);
    struct Case {
        const char* what;
        PropertyList a, b;
        bool equal;
    };
    // Each entry of a needs an equal entry in b, and one b entry may serve twice. y in b needs no
    // partner, and 1.000001 counts as equal to 1.0.
    const Case cases[] = {
        {"match reused", {x, xSame}, {x, y}, true},
        {"lengths differ", {x}, {x, y}, false},
        {"both empty", {}, {}, true},
        {"order ignored", {x, y}, {y, x}, true},
        {"one missing", {x, y}, {x, z}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(model::equalProperties(c.a, c.b), c.equal) << c.what;
}

TEST(PropertyWalks, ReportPropertiesAndArgumentsInListOrder) {
    auto argument = registry().create<model::ArgumentProperty>();
    argument->argument = 3;
    auto none = registry().create<model::AnimatedFloatProperty>();
    auto animated = registry().create<model::AnimatedVec3fProperty>();
    animated->argument = 3;
    auto other = registry().create<model::AnimatedFloatProperty>();
    other->argument = 8;
    PropertyList list = {argument, floatProperty("s", 1), none, animated, other};

    std::vector<uint32_t> arguments;
    // Arguments are reported in list order from the ArgumentProperty and the animated properties.
    // The default AnimatedFloatProperty and the static float add nothing.
    model::forEachPropertyArgument(list, [&](uint32_t a) { arguments.push_back(a); });
    EXPECT_EQ(arguments, (std::vector<uint32_t>{3, 3, 8}));

    std::vector<model::IProperty*> seen;
    model::forEachProperty(list, [&](const Ref<model::IProperty>& p) { seen.push_back(p.get()); });
    ASSERT_EQ(seen.size(), list.size());
    EXPECT_EQ(seen[1], list[1].get());
}

TEST(PropertyWriters, WriteCountThenTheSelectedRecords) {
    auto argument = registry().create<model::ArgumentProperty>();
    argument->name = "arg";
    argument->argument = 2;
    PropertyList list = {floatProperty("f", 1.0f), argument, stringProperty("s", "v")};

    // Gives the bytes a single property writes on its own.
    auto recordOf = [](const Ref<model::IProperty>& p) {
        test::ByteWriter out;
        p->write(out);
        return out.bytes;
    };
    // Builds an expected stream: the u32 count followed by the records as they are.
    auto concat = [](uint32_t count, std::initializer_list<std::vector<uint8_t>> records) {
        test::Bytes bytes;
        bytes.u32(count);
        for (const auto& r : records)
            bytes.raw(r.data(), r.size());
        return std::vector<uint8_t>(bytes);
    };

    test::ByteWriter all, statics, animated;
    model::writeProperties(list, all);
    model::writeStaticProperties(list, statics);
    model::writeAnimatedProperties(list, animated);
    EXPECT_EQ(all.bytes, concat(3, {recordOf(list[0]), recordOf(list[1]), recordOf(list[2])}));
    // The ArgumentProperty counts as animated, while the float and the string count as static.
    EXPECT_EQ(statics.bytes, concat(2, {recordOf(list[0]), recordOf(list[2])}));
    EXPECT_EQ(animated.bytes, concat(1, {recordOf(list[1])}));

    test::ByteWriter none;
    model::writeAnimatedProperties({floatProperty("f", 1.0f)}, none);
    // An empty selection still writes its count, as four zero bytes.
    EXPECT_EQ(none.bytes, (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(NodeNaming, NameCopiesTextAndNullEmptiesIt) {
    auto node = registry().create<model::Node>();
    EXPECT_STREQ(node->getName(), "");
    std::string text = "arm";
    node->setName(text.c_str());
    // setName copied the text, so changing the std::string afterwards leaves the name as arm.
    text = "leg";
    EXPECT_STREQ(node->getName(), "arm");
    node->setName(nullptr);
    EXPECT_STREQ(node->getName(), "");
}

TEST(NodeVersion, StoredAsTheVersionPropertyOnlyWhenItChanges) {
    auto node = registry().create<model::Node>();
    node->setVersion(0);
    EXPECT_TRUE(node->getProperties().empty());

    node->getProperties().push_back(floatProperty("p", 1));
    // The version goes in as a __VERSION__ UIntProperty appended after the existing entries.
    node->setVersion(1);
    ASSERT_EQ(namesOf(node->getProperties()), (std::vector<std::string>{"p", "__VERSION__"}));
    const auto first = node->getProperties()[1];
    EXPECT_EQ(model::getProperty<model::UIntProperty>(node->getProperties(), "__VERSION__")->value, 1u);

    node->setVersion(1);
    // Setting the same version again keeps the very same property object.
    EXPECT_EQ(node->getProperties()[1], first);

    // A new version updates the entry in place rather than adding a second one.
    node->setVersion(2);
    ASSERT_EQ(node->getProperties().size(), 2u);
    EXPECT_EQ(model::getProperty<model::UIntProperty>(node->getProperties(), "__VERSION__")->value, 2u);

    // A version entry of another class is replaced by the unsigned one.
    auto other = registry().create<model::Node>();
    other->getProperties().push_back(floatProperty("__VERSION__", 1));
    // A float __VERSION__ is replaced by an unsigned one, and the list keeps a single entry.
    other->setVersion(1);
    ASSERT_EQ(other->getProperties().size(), 1u);
    EXPECT_TRUE(model::getProperty<model::UIntProperty>(other->getProperties(), "__VERSION__"));
}

}  // namespace
