/*
 * Checks how a node's user text fills a NodeParams record: each text goes through parseParams with
 * the handler list that makeNodeHandlers builds for that record, and the test then reads the
 * record's fields. TYPE, NO_CONNECTOR, DAMAGE_ARGUMENT and SMOOTH_NORMALS land in their own
 * members, while other fields go to properties or arrays. The smoothing cases read the
 * process-wide UserSettings mode. The fixture therefore saves that mode in SetUp and restores it
 * in TearDown, so later tests see the mode they started with.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kx/exception.h"
#include "params_parser.h"
#include "properties.h"
#include "scene/node_flag_handlers.h"
#include "scene/node_params.h"
#include "settings/user_settings.h"
#include "support/user_text_fixture.h"

namespace {

class NodeParamsTest : public UserTextTest {
protected:
    void SetUp() override {
        UserTextTest::SetUp();
        // The mode lives in a singleton shared by all tests, so it must be captured before any
        // case changes it.
        savedMode_ = UserSettings::instance().getSmoothNormals();
    }
    void TearDown() override {
        UserSettings::instance().setSmoothNormals(savedMode_);
        UserTextTest::TearDown();
    }

    // Parses the text into a fresh record with the node's handler list; the error text, or "".
    std::string parse(const std::string& text, NodeParams& params) {
        try {
            parseParams(text, makeNodeHandlers(params));
        } catch (const kx::ExtException& e) {
            return e.what();
        }
        return "";
    }

    // SetUp always overwrites this before a test body runs.
    std::uint32_t savedMode_ = 2;
};

TEST_F(NodeParamsTest, TypeWordsSetTheirBits) {
    // Each case holds the TYPE words, the expected bits and the expected error. Words joined by
    // '|' are ORed together, and a trailing bar is accepted. In "renderable||light" the bit set
    // before the empty word stays but "light" is never reached, so the result is 0x1. A blank is
    // part of the word, so "renderable " is unknown, and words are case-sensitive.
    const std::tuple<const char*, std::uint32_t, const char*> cases[] = {
        {"renderable|collision_shell", 0x11, ""},
        {"", 0, ""},
        {"light|", 0x4, ""},
        {"connector|fake_lights|collision_line|bounding_box|lod_root|user_box", 0x36a, ""},
        {"ik_bone|number_root|skin_box|gcollision_shell|water_mask", 0x17800, ""},
        {"renderable||light", 0x1, "Unknown node type: ."},
        {"|light", 0, "Unknown node type: ."},
        {"renderable | light", 0, "Unknown node type: renderable ."},
        {"Renderable", 0, "Unknown node type: Renderable."},
    };
    for (const auto& [words, bits, error] : cases) {
        NodeParams params;
        // parse returns the error instead of throwing, so the bits set before a failure can still
        // be checked.
        EXPECT_EQ(parse(std::string("TYPE = '") + words + "'", params), error) << words;
        EXPECT_EQ(params.type, bits) << words;
    }
}

TEST_F(NodeParamsTest, TypeReplacesFlagsAndIgnoresOtherShapes) {
    NodeParams params;
    // A preset bit that the text does not name is gone afterwards: TYPE assigns the mask rather
    // than ORing into it.
    params.type = 0x40;
    EXPECT_EQ(parse("TYPE = 'light'", params), "");
    EXPECT_EQ(params.type, 0x4u);
    // Each text is a known field in the wrong shape: a number for TYPE, a list for TYPE, a string
    // for NO_CONNECTOR, a list for DAMAGE_ARGUMENT. None of them is an error, and none is kept as
    // a general property. Every record field keeps its default.
    for (const char* text : {"TYPE = 5", "TYPE = {'string', 'light', 'renderable'}", "NO_CONNECTOR = 'yes'",
                             "DAMAGE_ARGUMENT = {'float', 1, 2}"}) {
        NodeParams untouched;
        EXPECT_EQ(parse(text, untouched), "") << text;
        EXPECT_EQ(untouched.type, 0u) << text;
        EXPECT_FALSE(untouched.noConnector) << text;
        EXPECT_EQ(untouched.damageArgument, -1) << text;
        EXPECT_TRUE(untouched.properties.empty()) << text;
    }
}

TEST_F(NodeParamsTest, SmoothingModeDecidesWhetherTheFieldCounts) {
    // Mode, text, resulting flag.
    const std::tuple<std::uint32_t, const char*, bool> cases[] = {
        {2, "", false},
        {2, "SMOOTH_NORMALS = 1", true},
        {2, "SMOOTH_NORMALS = true", true},
        {3, "", true},
        {3, "SMOOTH_NORMALS = 0", false},
        {3, "SMOOTH_NORMALS = false", false},
        {1, "SMOOTH_NORMALS = 0", true},
        {0, "SMOOTH_NORMALS = 1", false},
    };
    for (const auto& [mode, text, smooth] : cases) {
        UserSettings::instance().setSmoothNormals(mode);
        NodeParams params;
        EXPECT_EQ(parse(text, params), "") << mode << text;
        EXPECT_EQ(params.smooth, smooth) << mode << text;
        EXPECT_TRUE(params.properties.empty()) << mode << text;
    }
}

TEST_F(NodeParamsTest, NumbersRoundHalfUpIntoFlags) {
    // The results fit adding 0.5 and truncating toward zero. -0.9 becomes -0.4, which truncates to
    // 0, so the flag is off. -2 becomes -1.5, which truncates to -1, a nonzero value, so the flag
    // is on. 0.49 becomes 0.99, which gives 0. Magnitudes as large as 1e30 count as set, and 0/0
    // does not.
    const std::pair<const char*, bool> cases[] = {
        {"0.5", true},   {"1", true},  {"0.49", false}, {"0.4", false},  {"0", false},
        {"-0.9", false}, {"-2", true}, {"1e30", true},  {"-1e30", true}, {"0/0", false},
    };
    for (const auto& [value, on] : cases) {
        NodeParams params;
        EXPECT_EQ(parse(std::string("NO_CONNECTOR = ") + value, params), "") << value;
        EXPECT_EQ(params.noConnector, on) << value;
    }
}

TEST_F(NodeParamsTest, DamageArgumentIsTruncatedAndClamped) {
    // Fractions truncate toward zero (3.7 gives 3, -2.9 gives -2). Values beyond int32 saturate at
    // its limits, and 0/0 gives 0. A quoted string that is not a number is not taken as a number,
    // so the default -1 stays.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"3.7", 3},
        {"2.9", 2},
        {"-1", -1},
        {"-2.9", -2},
        {"1e20", std::numeric_limits<std::int32_t>::max()},
        {"-1e20", std::numeric_limits<std::int32_t>::min()},
        {"1e300", std::numeric_limits<std::int32_t>::max()},
        {"0/0", 0},
        {"'12abc'", -1},  // a string that is not a number is no float field
    };
    for (const auto& [value, damage] : cases) {
        NodeParams params;
        EXPECT_EQ(parse(std::string("DAMAGE_ARGUMENT = ") + value, params), "") << value;
        EXPECT_EQ(params.damageArgument, damage) << value;
    }
    // A record whose text has no DAMAGE_ARGUMENT keeps -1.
    NodeParams none;
    EXPECT_EQ(parse("a = 1", none), "");
    EXPECT_EQ(none.damageArgument, -1);
}

TEST_F(NodeParamsTest, GeneralFieldsReachTheRecordBesideTheFlags) {
    NodeParams params;
    // Field names are case-sensitive: upper-case TYPE feeds the flags, while lower-case type is
    // kept as a string property. The properties count is 2 (type and lod). The array w goes to
    // arrays instead, and NO_CONNECTOR is consumed.
    EXPECT_EQ(parse("TYPE = 'renderable', type = 'x', lod = vec3(1, 2, 3), w = array(1, 2), NO_CONNECTOR = 1", params),
              "");
    EXPECT_EQ(params.type, 0x1u);
    EXPECT_TRUE(params.noConnector);
    EXPECT_EQ(params.properties.size(), 2u);
    EXPECT_TRUE(model::getProperty<model::StringProperty>(params.properties, "type"));
    EXPECT_TRUE(model::getProperty<model::Vec3fProperty>(params.properties, "lod"));
    EXPECT_EQ(params.arrays.count("w"), 1u);
}

}  // namespace
