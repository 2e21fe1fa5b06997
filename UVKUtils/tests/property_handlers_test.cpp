/*
 * Tests each field handler's accepts and handle directly, without a parser. The handle helper
 * offers a field to the static, animated and array handlers in that order, and the first one that
 * accepts it wins. Thrown kx::ExtException and std::out_of_range become their message text, so an
 * empty result means success. Case tables pair argument lists with the created property's class
 * and toString, or with the expected error. Further tests cover per-call-site reduction tolerance,
 * array replacement, reserved names and replacement in place.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "animated_properties_handler.h"
#include "array_handler.h"
#include "kx/exception.h"
#include "properties.h"
#include "properties_handler.h"

namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// Handles one field with the handler that takes its type word; returns the error text or "".
std::string handle(model::PropertyList& properties, lu::NamedArrays& arrays, const std::string& name,
                   const std::vector<std::string>& values) {
    kx::Ptr<lu::FuncHandler> handlers[] = {new lu::PropertiesHandler(properties),
                                           new lu::AnimatedPropertiesHandler(properties), new lu::ArrayHandler(arrays)};
    try {
        for (auto& handler : handlers) {
            // values[0] is the type word. For an empty list, at(0) throws std::out_of_range, which
            // the catch below turns into text.
            if (handler->accepts(name, values.at(0))) {
                // The handler receives the whole list, type word included.
                handler->handle(name, lu::ValueList(values.begin(), values.end()));
                return "";
            }
        }
        // No handler took the type word, for example an unknown word or a reserved name.
        return "not accepted";
    } catch (const kx::ExtException& e) {
        return e.what();
    } catch (const std::out_of_range& e) {
        return e.what();
    }
}

// A null className marks an error case, and text then holds the expected message.
struct StaticCase {
    std::vector<std::string> values;
    const char* className;
    std::string text;  // toString of the created property, or the error
};

TEST(PropertiesHandlerTest, EachTypeWordMakesItsPropertyOrItsError) {
    // Numbers are read from their leading prefix: "1.5abc" gives 1.5 and "abc" gives 0, and uint
    // truncates 2.7 to 2. float ignores extra values while uint, vec2, vec3 and vec4 require an
    // exact count. A missing value after float or string surfaces as the out_of_range message
    // "invalid vector subscript".
    const StaticCase cases[] = {
        {{"float", "1.5abc"}, "model::Property<float>", "f = 1.500000;"},
        {{"float", "abc"}, "model::Property<float>", "f = 0.000000;"},
        {{"float", "2", "ignored"}, "model::Property<float>", "f = 2.000000;"},
        {{"float"}, nullptr, "invalid vector subscript"},
        {{"uint", "2.7"}, "model::Property<unsigned int>", "f = 2;"},
        {{"uint", "abc"}, "model::Property<unsigned int>", "f = 0;"},
        {{"uint", "1", "2"}, nullptr, "Wrong arguments number in 'uint'."},
        {{"string", "x y"}, "model::Property<const char*>", "f = \"x y\";"},
        {{"string"}, nullptr, "invalid vector subscript"},
        {{"vec2", "1", "2"}, "model::Property<osg::Vec2f>", "f = vec2(1.000000,2.000000);"},
        {{"vec2", "1"}, nullptr, "Wrong arguments number in 'vec2'."},
        {{"vec3", "1", "2", "3"}, "model::Property<osg::Vec3f>", "f = vec3(1.000000,2.000000,3.000000);"},
        {{"vec3", "1", "2"}, nullptr, "Wrong arguments number in 'vec3'."},
        {{"vec4", "1", "2", "3", "x"}, "model::Property<osg::Vec4f>", "f = vec4(1.000000,2.000000,3.000000,0.000000);"},
        {{"vec4", "1", "2", "3", "4", "5"}, nullptr, "Wrong arguments number in 'vec4'."},
    };
    for (const StaticCase& c : cases) {
        model::PropertyList properties;
        lu::NamedArrays arrays;
        const std::string error = handle(properties, arrays, "f", c.values);
        // A failing handler must leave the list empty as well as report the expected message.
        if (!c.className) {
            EXPECT_EQ(error, c.text) << c.values[0];
            EXPECT_TRUE(properties.empty()) << c.values[0];
            continue;
        }
        // ASSERT stops the test at the first failure, since properties[0] would otherwise be read
        // from an empty list.
        ASSERT_EQ(error, "") << c.values[0];
        ASSERT_EQ(properties.size(), 1u);
        EXPECT_STREQ(properties[0]->getClassName(), c.className);
        EXPECT_EQ(properties[0]->toString(), c.text);
    }
}

// name only labels the case in failure output.
struct AnimatedCase {
    const char* name;
    std::vector<std::string> values;
    std::string result;  // toString of the created property, or the error
};

TEST(AnimatedPropertiesHandlerTest, EachTypeWordMakesItsPropertyOrItsError) {
    // Keys with equal values collapse, so (0,1),(1,1),(2,1) becomes one key, and keys come out
    // sorted by time. animation accepts -1 and stores it as 4294967295, the same value anim gets
    // because it takes no argument. animation_vecN expects groups of time, tag and N components. A
    // wrong tag or a short group is an error, and only animation_vec4 checks the argument's sign
    // here.
    const AnimatedCase cases[] = {
        {"argument", {"argument", "0"}, "f = argument(0);"},
        {"negative argument", {"argument", "-3"}, "Invalid argument in property 'f'."},
        {"argument count", {"argument", "1", "2"}, "Wrong arguments number in 'argument'."},
        {"three equal keys reduce to one",
         {"animation", "5", "0", "1", "1", "1", "2", "1"},
         "f = animation(5, 0.000000,1.000000);"},
        {"keys come out sorted",
         {"animation", "2", "1", "3", "0", "1"},
         "f = animation(2, 0.000000,1.000000,1.000000,3.000000);"},
        {"any argument sign for animation",
         {"animation", "-1", "0", "4"},
         "f = animation(4294967295, 0.000000,4.000000);"},
        {"animation odd count", {"animation", "5", "0", "1", "2"}, "Wrong arguments number in 'animation'."},
        {"animation too short", {"animation", "5"}, "Wrong arguments number in 'animation'."},
        {"anim has no argument",
         {"anim", "0", "0", "1", "1"},
         "f = animation(4294967295, 0.000000,0.000000,1.000000,1.000000);"},
        {"anim even count", {"anim", "0", "0", "1"}, "Wrong arguments number in 'animation'."},
        {"vec2 groups",
         {"animation_vec2", "3", "0", "vec2", "1", "2", "1", "vec2", "3", "4"},
         "f = animation(3, 0.000000,vec2(1.000000,2.000000),1.000000,vec2(3.000000,4.000000));"},
        {"vec2 group with another tag",
         {"animation_vec2", "3", "0", "vec2", "1", "2", "1", "vec3", "3", "4"},
         "Invalid animation set in 'animation_vec2'."},
        {"vec2 odd count",
         {"animation_vec2", "3", "0", "vec2", "1", "2", "1"},
         "Wrong arguments number in 'animation_vec2'."},
        {"vec3 groups",
         {"animation_vec3", "0", "0", "vec3", "1", "2", "3", "1", "vec3", "4", "5", "6"},
         "f = animation(0, 0.000000,vec3(1.000000,2.000000,3.000000),1.000000,vec3(4.000000,5.000000,6.000000));"},
        {"vec3 group past the end",
         {"animation_vec3", "0", "0", "vec3", "1", "2", "3", "1", "vec3"},
         "invalid vector subscript"},
        {"vec3 too short",
         {"animation_vec3", "0", "0", "vec3", "1", "2"},
         "Wrong arguments number in 'animation_vec3'."},
        {"vec4 negative argument",
         {"animation_vec4", "-1", "0", "vec4", "1", "2", "3", "4"},
         "Parameter 'f' must be positive."},
        {"vec4 one group",
         {"animation_vec4", "7", "0.5", "vec4", "1", "2", "3", "4"},
         "f = animation(7, 0.500000,vec4(1.000000,2.000000,3.000000,4.000000));"},
    };
    for (const AnimatedCase& c : cases) {
        model::PropertyList properties;
        lu::NamedArrays arrays;
        const std::string error = handle(properties, arrays, "f", c.values);
        // The result is the property's text only on success with exactly one property; anything
        // else compares the error text instead.
        const std::string result = error.empty() && properties.size() == 1 ? properties[0]->toString() : error;
        EXPECT_EQ(result, c.result) << c.name;
    }
}

TEST(AnimatedPropertiesHandlerTest, EachCallSiteReducesWithItsOwnTolerance) {
    // A middle key 0.0005 off the line between its neighbours.
    model::PropertyList properties;
    lu::NamedArrays arrays;
    // The middle key lies 0.0005 off the straight line between (0,0) and (2,2). Through animation
    // it is dropped, leaving 2 keys, while through anim all 3 are kept, so anim reduces with a
    // tighter tolerance.
    ASSERT_EQ(handle(properties, arrays, "bound", {"animation", "1", "0", "0", "1", "1.0005", "2", "2"}), "");
    ASSERT_EQ(handle(properties, arrays, "free", {"anim", "0", "0", "1", "1.0005", "2", "2"}), "");
    EXPECT_EQ(model::getProperty<model::AnimatedFloatProperty>(properties, "bound")->keys.size(), 2u);
    EXPECT_EQ(model::getProperty<model::AnimatedFloatProperty>(properties, "free")->keys.size(), 3u);
}

TEST(ArrayHandlerTest, ArraysAreStoredByNameAndReplaced) {
    model::PropertyList properties;
    lu::NamedArrays arrays;
    // A bare type word with no values is refused. In the next call "x" reads as 0.
    EXPECT_EQ(handle(properties, arrays, "w", {"array"}), "Wrong arguments number in 'array'.");
    EXPECT_EQ(handle(properties, arrays, "w", {"array", "1", "2.5", "x"}), "");
    EXPECT_THAT(arrays, ElementsAre(Pair("w", ElementsAre(1.0f, 2.5f, 0.0f))));
    // A second field with the same name replaces the whole array rather than extending it.
    EXPECT_EQ(handle(properties, arrays, "w", {"array", "7"}), "");
    EXPECT_THAT(arrays, ElementsAre(Pair("w", ElementsAre(7.0f))));
    // Array fields never add to the property list.
    EXPECT_TRUE(properties.empty());
}

TEST(GeneralHandlersTest, ReservedNamesAreRefusedWhateverTheirType) {
    model::PropertyList properties;
    lu::NamedArrays arrays;
    lu::PropertiesHandler statics(properties);
    lu::AnimatedPropertiesHandler animated(properties);
    lu::ArrayHandler array(arrays);
    // Reserved names are refused by every handler whatever the type word. Matching is
    // case-sensitive: "type" is accepted and "Float" is not, and an unknown word such as
    // animation_vec5 is refused.
    for (const char* name : {"TYPE", "SMOOTH_NORMALS", "NO_CONNECTOR", "DAMAGE_ARGUMENT"}) {
        EXPECT_FALSE(statics.accepts(name, "string")) << name;
        EXPECT_FALSE(statics.accepts(name, "float")) << name;
        EXPECT_FALSE(animated.accepts(name, "argument")) << name;
        EXPECT_FALSE(array.accepts(name, "array")) << name;
    }
    EXPECT_TRUE(statics.accepts("type", "string"));
    EXPECT_FALSE(statics.accepts("a", "Float"));
    EXPECT_FALSE(animated.accepts("a", "animation_vec5"));
}

TEST(GeneralHandlersTest, ANameAlreadyInTheListIsReplacedInPlace) {
    model::PropertyList properties;
    lu::NamedArrays arrays;
    ASSERT_EQ(handle(properties, arrays, "a", {"float", "1"}), "");
    ASSERT_EQ(handle(properties, arrays, "b", {"float", "2"}), "");
    // Redefining a with another type replaces it at its original index: a stays first, now an
    // argument property, and b stays second.
    ASSERT_EQ(handle(properties, arrays, "a", {"argument", "4"}), "");
    ASSERT_EQ(properties.size(), 2u);
    EXPECT_EQ(properties[0]->toString(), "a = argument(4);");
    EXPECT_EQ(properties[1]->toString(), "b = 2.000000;");
}

}  // namespace
