/*
 * Tests the binary record each property class writes and reads, its equality check and its
 * cloning. recordOf captures a record in a test::ByteWriter, and each test compares it byte for
 * byte with a sequence built by test::Bytes. readRecord mirrors a loader: it reads the class
 * string, creates that class through the registry and lets the object read the rest. Every
 * property comes from the process-wide ClassRegistry through make, which also sets its name, so
 * each expected record starts with the class name and then the property name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "class_registry.h"
#include "mem_binary_file.h"
#include "properties.h"
#include "test_streams.h"

namespace {

using model::Ref;
using Bytes = std::vector<std::uint8_t>;

model::ClassRegistry& registry() { return model::ClassRegistry::instance(); }

// Creates T through the shared registry and overwrites its name. The default argument is the name
// a newly created property already carries, so records of unnamed properties begin with "UnNamed".
template <class T>
Ref<T> make(const char* name = "UnNamed") {
    Ref<T> p = registry().create<T>();
    p->name = name;
    return p;
}

// Serializes one property into an in-memory writer and returns the bytes, so tests can compare
// whole records including the leading class string.
Bytes recordOf(const model::IProperty& property) {
    test::ByteWriter out;
    property.write(out);
    return out.bytes;
}

TEST(PropertyRecord, StaticClassesWriteClassNameThenValue) {
    auto s = make<model::StringProperty>("tex");
    s->value = "a.dds";
    auto v3 = make<model::Vec3fProperty>("d");
    v3->value.set(1, 2, 3);
    auto v2 = make<model::Vec2fProperty>("d");
    v2->value.set(1, 2);
    auto v4 = make<model::Vec4fProperty>("d");
    v4->value.set(1, 2, 3, 4);
    auto u = make<model::UIntProperty>("n");
    u->value = 0x01020304;
    auto a = make<model::ArgumentProperty>("arg");
    a->argument = 5;
    // Each expected record is the class string, the name string, then the value. The unsigned
    // value 0x01020304 appears as bytes 4, 3, 2, 1, so integers are little-endian. A string value
    // uses the same str encoding as the two header strings.
    const std::pair<Ref<model::IProperty>, Bytes> cases[] = {
        {make<model::FloatProperty>(), test::Bytes().str("model::Property<float>").str("UnNamed").u32(0)},
        {u, test::Bytes().str("model::Property<unsigned int>").str("n").u8(4).u8(3).u8(2).u8(1)},
        {v2, test::Bytes().str("model::Property<osg::Vec2f>").str("d").f32(1).f32(2)},
        {v3, test::Bytes().str("model::Property<osg::Vec3f>").str("d").f32(1).f32(2).f32(3)},
        {v4, test::Bytes().str("model::Property<osg::Vec4f>").str("d").f32(1).f32(2).f32(3).f32(4)},
        {s, test::Bytes().str("model::Property<const char*>").str("tex").str("a.dds")},
        {a, test::Bytes().str("model::ArgumentProperty").str("arg").u32(5)},
    };
    // The class name is streamed after a failure so the failing case can be told apart.
    for (const auto& [property, expected] : cases)
        EXPECT_EQ(recordOf(*property), expected) << property->getClassName();
}

TEST(PropertyRecord, AnimatedClassesWriteArgumentCountAndKeys) {
    auto p = make<model::AnimatedVec3fProperty>("pos");
    p->argument = 7;
    p->keys = {{0.0, osg::Vec3f(1, 2, 3)}, {1.5, osg::Vec3f(4, 5, 6)}};
    // After the header come the argument (u32), the key count (u32), then for each key an f64 time
    // followed by the components: 4 + 4 + 2 × (8 + 12) = 48 bytes.
    const Bytes head = test::Bytes().str("model::AnimatedProperty<osg::Vec3f>").str("pos");
    const Bytes record = recordOf(*p);
    ASSERT_EQ(record.size(), head.size() + 48);
    EXPECT_EQ(record, Bytes(test::Bytes()
                                .raw(head.data(), head.size())
                                .u32(7).u32(2)
                                .f64(0.0).f32(1).f32(2).f32(3)
                                .f64(1.5).f32(4).f32(5).f32(6)));

    // A fresh animated property writes argument 0xFFFFFFFF and a zero key count, with nothing
    // after them.
    auto fresh = make<model::AnimatedVec3fProperty>();
    EXPECT_EQ(recordOf(*fresh),
              Bytes(test::Bytes().str("model::AnimatedProperty<osg::Vec3f>").str("UnNamed").u32(0xFFFFFFFF).u32(0)));

    // A key takes 12, 16, 20 or 24 bytes.
    auto keySize = [](auto property) {
        // Measuring by difference cancels the header and the count fields. resize(1) adds one
        // default key, so the growth is 8 bytes of time plus 4 per float component.
        const size_t empty = recordOf(*property).size();
        property->keys.resize(1);
        return recordOf(*property).size() - empty;
    };
    EXPECT_EQ(keySize(make<model::AnimatedFloatProperty>()), 12u);
    EXPECT_EQ(keySize(make<model::AnimatedVec2fProperty>()), 16u);
    EXPECT_EQ(keySize(make<model::AnimatedVec3fProperty>()), 20u);
    EXPECT_EQ(keySize(make<model::AnimatedVec4fProperty>()), 24u);
}

TEST(PropertyRecord, ModelFileWritesStringsAsTableIndices) {
    // Unlike the byte writer, the model file replaces each string with a u32 index into its string
    // pool. The class name gets 0 and "tex" gets 1. The value equals the class name, so it reuses
    // 0, and the pool holds 2 entries.
    model::MemBinaryFileW file;
    auto s = make<model::StringProperty>("tex");
    s->value = "model::Property<const char*>";
    s->write(file);
    const Bytes bytes(file.getBuffer().begin(), file.getBuffer().end());
    EXPECT_EQ(bytes, Bytes(test::Bytes().u32(0).u32(1).u32(0)));
    EXPECT_EQ(file.getStringPool().size(), 2u);
}

// Reads a record back the way a reader does: class string, create by it, read the rest.
Ref<model::IProperty> readRecord(test::ByteReader& in) {
    const std::string className = in.readString();
    Ref<model::IObject> object = registry().create(className.c_str());
    // Every class string used in these tests names a property class, so the cast gives the
    // IProperty view of the created object.
    Ref<model::IProperty> property(dynamic_cast<model::IProperty*>(object.get()));
    // read consumes only what follows the class string, starting with the name.
    property->read(in);
    return property;
}

TEST(PropertyRecord, EveryClassReadsBackWhatItWrote) {
    auto f = make<model::FloatProperty>("f");
    f->value = -3.25f;
    auto u = make<model::UIntProperty>("u");
    u->value = 99;
    auto v2 = make<model::Vec2fProperty>("v2");
    v2->value.set(1, -1);
    auto v3 = make<model::Vec3fProperty>("v3");
    v3->value.set(1, 2, 3);
    auto v4 = make<model::Vec4fProperty>("v4");
    v4->value.set(1, 2, 3, 4);
    auto s = make<model::StringProperty>("s");
    s->value = "text";
    auto a = make<model::ArgumentProperty>("a");
    a->argument = 12;
    auto af = make<model::AnimatedFloatProperty>("af");
    af->argument = 4;
    af->keys = {{0.0, 1.0f}, {1.0, 2.0f}};
    auto av2 = make<model::AnimatedVec2fProperty>("av2");
    av2->keys = {{3.0, osg::Vec2f(1, 2)}};
    auto av4 = make<model::AnimatedVec4fProperty>("av4");
    av4->argument = 0;
    const Ref<model::IProperty> all[] = {f, u, v2, v3, v4, s, a, af, av2, av4};
    // For every class the copy must consume the whole record, compare equal and print the same
    // text. av4 has argument 0 and no keys, which covers an empty key list.
    for (const auto& property : all) {
        test::ByteReader in(recordOf(*property));
        Ref<model::IProperty> copy = readRecord(in);
        EXPECT_TRUE(in.atEnd()) << property->getClassName();
        EXPECT_TRUE(copy->equals(property)) << property->getClassName();
        EXPECT_EQ(copy->toString(), property->toString());
    }
}

TEST(PropertyRecord, ReadSortsKeysByTime) {
    // read is called directly, so the record starts at the name: "k", argument 1, count 3, then
    // keys at times 2, 0 and 1.
    test::ByteReader in(test::Bytes().str("k").u32(1).u32(3)
                            .f64(2.0).f32(20).f64(0.0).f32(0).f64(1.0).f32(10));
    auto p = make<model::AnimatedFloatProperty>();
    // Five stale keys are placed first to show that read replaces the key list with the three in
    // the record rather than appending to it.
    p->keys.resize(5);
    p->read(in);
    ASSERT_EQ(p->keys.size(), 3u);
    EXPECT_EQ(p->keys[0].time, 0.0);
    EXPECT_EQ(p->keys[0].value, 0.0f);
    EXPECT_EQ(p->keys[1].time, 1.0);
    EXPECT_EQ(p->keys[1].value, 10.0f);
    EXPECT_EQ(p->keys[2].time, 2.0);
    EXPECT_EQ(p->keys[2].value, 20.0f);
}

TEST(PropertyRecord, ReadWithNaNTimesStillOrdersTheKeys) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Two NaN times sit among finite ones. The expected result has the finite keys first in
    // ascending order and both NaN keys last, even though NaN compares false with everything.
    test::ByteReader in(test::Bytes().str("k").u32(1).u32(4)
                            .f64(nan).f32(1).f64(2.0).f32(2).f64(nan).f32(3).f64(1.0).f32(4));
    auto p = make<model::AnimatedFloatProperty>();
    p->read(in);
    ASSERT_EQ(p->keys.size(), 4u);
    EXPECT_EQ(p->keys[0].time, 1.0);
    EXPECT_EQ(p->keys[1].time, 2.0);
    EXPECT_TRUE(std::isnan(p->keys[2].time));
    EXPECT_TRUE(std::isnan(p->keys[3].time));
}

TEST(PropertyEquals, ComparesNameClassAndValueWithinTolerance) {
    // These helpers use the registry's typed create, which takes the name followed by the value or
    // the vector components.
    auto f = [](const char* name, float value) { return registry().create<model::FloatProperty>(name, value); };
    auto uintFive = make<model::UIntProperty>("a");
    uintFive->value = 5;
    auto argFive = make<model::ArgumentProperty>("a");
    argFive->argument = 5;
    auto str = [](const char* value) { return registry().create<model::StringProperty>("s", value); };
    auto vec = [](float z) { return registry().create<model::Vec3fProperty>("v", 1.0f, 2.0f, z); };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto nanProperty = f("a", nan);

    struct Case {
        const char* what;
        Ref<model::IProperty> a, b;
        bool equal;
    };
    // The tolerance is about 1e-5: 1.0 against 1.000005 differs by 5e-6 and is equal, while 1.0
    // against 1.0001 differs by 1e-4 and is not. Names compare case-sensitively. A UInt and an
    // Argument property both holding 5 differ by class, and strings compare exactly. A NaN value
    // is unequal even to the same object.
    const Case cases[] = {
        {"within 1e-5", f("a", 1.0f), f("a", 1.000005f), true},
        {"beyond 1e-5", f("a", 1.0f), f("a", 1.0001f), false},
        {"name case", f("a", 1.0f), f("A", 1.0f), false},
        {"class differs", uintFive, argFive, false},
        {"uint exact", uintFive, registry().create<model::UIntProperty>("a", 5u), true},
        {"uint differs", uintFive, registry().create<model::UIntProperty>("a", 6u), false},
        {"string same", str("abc"), str("abc"), true},
        {"string case", str("abc"), str("ABC"), false},
        {"string length", str("abc"), str("abcd"), false},
        {"vector within", vec(3.0f), vec(3.000005f), true},
        {"vector last component", vec(3.0f), vec(3.001f), false},
        {"NaN with itself", nanProperty, nanProperty, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a->equals(c.b), c.equal) << c.what;
}

TEST(PropertyEquals, AnimatedComparesArgumentKeysAndTimes) {
    // Builds an AnimatedFloatProperty named "a" with the given argument and keys.
    auto make3 = [](uint32_t argument, std::initializer_list<model::AnimatedFloatProperty::Key> keys) {
        auto p = make<model::AnimatedFloatProperty>("a");
        p->argument = argument;
        p->keys = keys;
        return p;
    };
    struct Case {
        const char* what;
        Ref<model::IProperty> a, b;
        bool equal;
    };
    // Times share the 1e-5 tolerance of values, so 0 and 0.000001 match but 0 and 0.0001 do not. A
    // different key count or argument makes two properties unequal. Two empty key lists with the
    // same argument are equal.
    const Case cases[] = {
        {"times within 1e-5", make3(1, {{0.0, 1.0f}, {1.0, 2.0f}}), make3(1, {{0.000001, 1.0f}, {1.0, 2.0f}}), true},
        {"times beyond", make3(1, {{0.0, 1.0f}}), make3(1, {{0.0001, 1.0f}}), false},
        {"values beyond", make3(1, {{0.0, 1.0f}}), make3(1, {{0.0, 1.1f}}), false},
        {"key count", make3(1, {{0.0, 1.0f}, {1.0, 2.0f}}), make3(1, {{0.0, 1.0f}}), false},
        {"argument", make3(1, {{0.0, 1.0f}}), make3(2, {{0.0, 1.0f}}), false},
        {"no keys", make3(1, {}), make3(1, {}), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a->equals(c.b), c.equal) << c.what;
}

TEST(PropertyCopy, CloneCopiesNameValueArgumentAndKeys) {
    auto p = make<model::AnimatedVec2fProperty>("uv");
    p->argument = 3;
    p->keys = {{0.0, osg::Vec2f(1, 2)}};
    // The clone is requested by class name. The result must be the same concrete class and equal
    // to the source.
    Ref<model::IObject> copy = registry().clone(*p, p->getClassName());
    auto* typed = dynamic_cast<model::AnimatedVec2fProperty*>(copy.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_TRUE(typed->equals(p));
    // Changing the source after cloning must leave the copy's key untouched, so the keys are
    // copied rather than shared.
    p->keys[0].value.set(5, 5);
    EXPECT_EQ(typed->keys[0].value, osg::Vec2f(1, 2));
}

}  // namespace
