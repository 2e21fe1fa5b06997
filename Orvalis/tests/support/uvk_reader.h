// uvk_test: a reader of whole version-10 model files for the tests, written from the format description
// and never from the writer, so a layout slip in the writer shows up as a mismatch or a read error.
//
//   uvk_test::File file = uvk_test::readFile(bytes);   // or readFile(loadBytes(posixPath))
//
// readFile throws uvk_test::FormatError (text with the byte offset) for a short file, a wrong magic or
// version, a string index outside the table, a string table not in first-use order or holding an unused or
// repeated text, an unknown class name or material key, a parent or control index that does not fit the
// transform section, an index width code that is not the narrowest, groups out of order or empty, and
// bytes left over. The records are plain structs; members that only some record forms carry stay empty.
//
// How the optional parts of a record are recognised (the format announces them in different ways):
//  - light: the written parameter count (7, or 10 with the volume parameters and the light-type byte);
//  - render node: the part count (one part: control, damage; more: control, 0, damage each); the water
//    mask when the record's "__VERSION__" property is not 0;
//  - skin node: the box when "__VERSION__" is 1 or more;
//  - shell-skin node: nothing announces the box, so the reader looks ahead: the vertex-format record that
//    follows starts with the u32 27, so a next u32 of 27 means "no box", anything else is a box's first
//    float (a box whose first float has the bit pattern 27, a denormal, cannot be told apart);
//  - fake spot node: the per-light directions when "__VERSION__" is exactly 2.
// Not thread-safe: one call, one file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace uvk_test {

struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Key of an animated property or an animation channel; float values are widened to double.
struct Key {
    double time = 0.0;
    std::vector<double> value;
};

struct Property {
    std::string className;
    std::string name;
    std::vector<float> floats;  // float and vector classes
    std::uint32_t uint = 0;     // unsigned class; the argument of the argument and animated classes
    std::string text;           // string class
    std::vector<Key> keys;      // animated classes
};

struct Texture {
    std::uint32_t parameter = 0;  // the first u32
    std::string name;
    std::uint32_t addressU = 0;
    std::uint32_t addressV = 0;
    std::uint32_t parameter5 = 0;
    std::uint32_t parameter6 = 0;
    std::array<float, 16> matrix{};
};

struct Material {
    std::uint32_t sectionCount = 0;
    std::vector<std::string> keys;  // in file order
    std::uint8_t blending = 0;
    std::uint32_t depthBias = 0;
    std::array<std::uint8_t, 27> vertexFormat{};
    std::array<std::uint32_t, 13> channels{};
    std::string materialName;
    std::string name;
    std::uint8_t shadows = 0;
    std::vector<std::pair<std::uint32_t, Texture>> textures;  // slot, texture
    std::vector<Property> uniforms;
    std::vector<Property> animatedUniforms;
    std::optional<std::array<std::uint8_t, 2>> billboard;
    std::optional<std::uint8_t> decal;
};

// The part every node record starts with.
struct NodeHead {
    std::string className;
    std::string name;
    std::uint32_t reserved = 0;  // the u32 after the name
    std::vector<Property> properties;

    // The "__VERSION__" unsigned property, 0 without one.
    std::uint32_t version() const;
    const Property* property(std::string_view name) const;
};

struct Vertices {
    std::uint32_t count = 0;
    std::uint32_t floatsPerVertex = 0;
    std::vector<float> floats;
};

struct Indices {
    std::uint8_t widthCode = 0;
    std::uint32_t kind = 0;
    std::vector<std::uint32_t> values;
};

struct AnimationChannel {
    std::uint32_t argument = 0;
    std::vector<Key> keys;       // position: 3 values; rotation and scale orientation: x, y, z, w
    std::vector<Key> scaleKeys;  // scale channels only: 3 values
};

struct VisibilityEntry {
    std::uint32_t argument = 0;
    std::vector<std::pair<double, double>> ranges;
};

// A record of the transform section.
struct HierarchyNode : NodeHead {
    std::optional<std::array<double, 16>> matrix;          // transform, bone, animation, billboard
    std::optional<std::array<double, 16>> inverseBind;     // bones
    std::array<double, 3> basePosition{};                  // animation nodes from here
    std::array<double, 4> baseRotation{};
    std::array<double, 4> baseScaleOrientation{};
    std::array<double, 3> baseScale{};
    std::vector<AnimationChannel> positionChannels;
    std::vector<AnimationChannel> rotationChannels;
    std::vector<AnimationChannel> scaleChannels;
    std::vector<VisibilityEntry> visibility;
    std::vector<std::pair<double, double>> lodRanges;
    std::array<std::uint8_t, 2> billboardSettings{};
    std::array<std::uint8_t, 24> billboardTail{};
};

struct FakeLight {
    std::array<double, 3> position{};
    std::array<float, 2> lb{};
    std::array<float, 2> rt{};
    float size = 0.0f;
    std::uint32_t controlEntry = 0;
    std::array<float, 2> lbBack{};  // spot lights from here
    std::array<float, 2> rtBack{};
    std::uint8_t hasBack = 0;
};

struct NumberItem {
    std::uint32_t argument0 = 0;
    float value0 = 0.0f;
    std::uint32_t argument1 = 0;
    float value1 = 0.0f;
};

// A record of the four groups.
struct AttachedNode : NodeHead {
    std::uint32_t renderReserved = 0;  // base-render part: the u32 0, then the material index
    std::optional<std::uint32_t> material;
    // Node indices: the one control of connectors, lights, shells and segments; one per render part; the
    // bones of skins; one per control entry of fake lights.
    std::vector<std::uint32_t> controls;
    // The u32 0 after a control where the form has one (connector, multi-part render, fake-light entries).
    std::vector<std::uint32_t> controlReserved;
    std::vector<std::uint32_t> damage;  // per render part; the one of a skin or shell skin
    std::vector<std::array<float, 3>> controlDirections;  // fake spot control entries
    std::optional<std::array<float, 6>> box;
    std::optional<std::array<std::uint8_t, 27>> vertexFormat;
    std::optional<Vertices> vertices;
    std::optional<Indices> indices;
    std::optional<std::uint32_t> waterMask;
    std::vector<std::vector<NumberItem>> numbers;  // per part
    std::vector<std::array<float, 6>> segments;    // from xyz, to xyz
    // Light.
    std::uint8_t spot = 0;
    std::uint32_t lightParameterCount = 0;
    std::vector<Property> lightParameters;
    std::optional<std::uint8_t> lightType;
    std::optional<Texture> lightTexture;
    // Fake lights.
    std::vector<FakeLight> lights;
    std::optional<std::vector<std::array<float, 3>>> directions;
    std::optional<std::uint32_t> animationArgument;
    std::uint32_t samplesPerLight = 0;
    std::vector<float> samples;
};

struct Root : NodeHead {
    std::array<double, 18> boxes{};  // bounding min, max; user min, max; light min, max
    std::vector<Material> materials;
    std::uint32_t reserved2 = 0;  // the u32 0 before the handle count
    std::uint32_t handles = 0;
};

struct Group {
    std::string name;
    std::vector<AttachedNode> nodes;
};

struct File {
    std::uint16_t version = 0;
    std::uint32_t tableLength = 0;
    std::vector<std::string> strings;  // the table, in order
    std::uint64_t reserved = 0;        // the u64 after the table
    Root root;
    std::vector<HierarchyNode> nodes;
    std::vector<std::uint32_t> parents;
    std::uint32_t groupCount = 0;
    std::vector<Group> groups;

    // Null when the file has no such group.
    const Group* group(std::string_view name) const;
};

File readFile(const std::vector<std::uint8_t>& bytes);
// The bytes of a file at a POSIX path; FormatError when it cannot be read.
std::vector<std::uint8_t> loadBytes(const std::string& path);

}  // namespace uvk_test
