/*
 * Parses a whole version-10 UVK model file from an in-memory byte vector into the plain structs of
 * the header, throwing FormatError with the byte offset at the first violation. A single Cursor
 * walks the bytes front to back, and every reader function takes it by reference and consumes its
 * record in place, so the call order is the file order. Once readFile installs the string table,
 * the Cursor holds it and checks each string reference against first-use order. readFile reads the
 * header and table, then the root and its materials, the hierarchy nodes and their parents, and
 * finally up to four named groups through an AttachedReader, which range-checks node and material
 * indices.
 */
#include "uvk_reader.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace uvk_test {

namespace {

// The entry count a vertex-format record must announce; readVertexFormat checks it, and the
// shell-skin reader peeks for it to tell a box from a vertex format.
constexpr std::uint32_t kVertexSemantics = 27;
// Entry count that must precede the texture-coordinate channel array of a material; it matches the
// size of Material::channels.
constexpr std::uint32_t kChannelEntries = 13;
// Texture slots run from 0 to 18; a slot at or above this bound fails.
constexpr std::uint32_t kTextureSlots = 19;

// Read position over a borrowed byte vector that must outlive the Cursor, since only a reference
// is kept; every read advances offset_ or throws, never returning partial data.
class Cursor {
public:
    explicit Cursor(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    // The reported offset is where the cursor stands when the check fails, so it is already past
    // whatever the failing check consumed, such as the u32 of a bad count.
    [[noreturn]] void fail(const std::string& what) const {
        throw FormatError(what + " (offset " + std::to_string(offset_) + ")");
    }

    // Written as n > size - offset_ rather than offset_ + n > size so that a huge n cannot wrap;
    // offset_ never exceeds size, so the subtraction cannot underflow.
    void raw(void* out, std::size_t n) {
        if (n > bytes_.size() - offset_)
            fail("file ends early");
        std::memcpy(out, bytes_.data() + offset_, n);
        offset_ += n;
    }
    // Copies sizeof(T) bytes through memcpy, which avoids misaligned access; values are taken in
    // the running machine's byte order.
    template <class T>
    T read() {
        T value;
        raw(&value, sizeof value);
        return value;
    }
    std::uint8_t u8() { return read<std::uint8_t>(); }
    std::uint16_t u16() { return read<std::uint16_t>(); }
    std::uint32_t u32() { return read<std::uint32_t>(); }
    std::uint64_t u64() { return read<std::uint64_t>(); }
    float f32() { return read<float>(); }
    double f64() { return read<double>(); }
    template <std::size_t N>
    std::array<double, N> doubles() {
        std::array<double, N> out;
        for (double& v : out)
            v = f64();
        return out;
    }
    template <std::size_t N>
    std::array<float, N> floats() {
        std::array<float, N> out;
        for (float& v : out)
            v = f32();
        return out;
    }
    // A count that cannot exceed what is left, so a wrong count fails here rather than as a huge allocation.
    std::uint32_t count(std::size_t minimumItemSize) {
        const std::uint32_t n = u32();
        // The count's own u32 is already consumed, so this checks against the bytes after it: with
        // 100 bytes left and a minimum of 8, counts up to 12 pass and 13 fails. A minimum of 0
        // disables the check.
        if (minimumItemSize != 0 && n > (bytes_.size() - offset_) / minimumItemSize)
            fail("count " + std::to_string(n) + " exceeds the file");
        return n;
    }
    // The next u32 without consuming it; nullopt at the end.
    std::optional<std::uint32_t> peekU32() const {
        // Leaves offset_ unchanged; fewer than 4 bytes left gives nullopt.
        if (bytes_.size() - offset_ < 4)
            return std::nullopt;
        std::uint32_t v;
        std::memcpy(&v, bytes_.data() + offset_, 4);
        return v;
    }

    std::size_t offset() const { return offset_; }
    std::size_t left() const { return bytes_.size() - offset_; }

    // String table references: the table must be in order of first use.
    void setTable(std::vector<std::string> table) { table_ = std::move(table); }
    // An index may repeat any string already used or be exactly the next unused one: with
    // firstUnused_ at 2, indices 0, 1 and 2 pass (2 advances it to 3) and 3 fails. The reference
    // points into table_.
    const std::string& str() {
        const std::uint32_t index = u32();
        if (index >= table_.size())
            fail("string index " + std::to_string(index) + " outside a table of " + std::to_string(table_.size()));
        if (index > firstUnused_)
            fail("string " + std::to_string(index) + " used before string " + std::to_string(firstUnused_));
        if (index == firstUnused_)
            ++firstUnused_;
        return table_[index];
    }
    // Because strings are introduced strictly in order, this is also the number of distinct
    // strings referenced so far; readFile compares it to the table size.
    std::size_t stringsUsed() const { return firstUnused_; }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t offset_ = 0;
    std::vector<std::string> table_;
    std::size_t firstUnused_ = 0;
};

// Floats per value, taken from the template argument at the end of the class name; 0 for any other
// suffix, which makes readProperty fall through to its failure.
std::size_t valueFloats(const std::string& className) {
    if (className.ends_with("<float>"))
        return 1;
    if (className.ends_with("<osg::Vec2f>"))
        return 2;
    if (className.ends_with("<osg::Vec3f>"))
        return 3;
    if (className.ends_with("<osg::Vec4f>"))
        return 4;
    return 0;
}

Property readProperty(Cursor& in) {
    Property p;
    // The class name is read before the property name, and this order decides which string counts
    // as first used.
    p.className = in.str();
    p.name = in.str();
    const std::string& c = p.className;
    // Both classes store one u32 in uint; for the argument class it is the argument.
    if (c == "model::Property<unsigned int>" || c == "model::ArgumentProperty") {
        p.uint = in.u32();
    } else if (c == "model::Property<const char*>") {
        p.text = in.str();
    } else if (c.starts_with("model::Property<") && valueFloats(c) != 0) {
        for (std::size_t i = 0; i < valueFloats(c); ++i)
            p.floats.push_back(in.f32());
    } else if (c.starts_with("model::AnimatedProperty<") && valueFloats(c) != 0) {
        // Animated form: the argument u32, then the key count, then each key as an f64 time
        // followed by float values that are widened into the key's double vector.
        p.uint = in.u32();
        // Each key takes an 8-byte time plus 4 bytes per float, so a Vec3f key needs 20 bytes and
        // 100 bytes left allow at most 5 keys.
        const std::uint32_t keys = in.count(8 + 4 * valueFloats(c));
        for (std::uint32_t k = 0; k < keys; ++k) {
            Key key;
            key.time = in.f64();
            for (std::size_t i = 0; i < valueFloats(c); ++i)
                key.value.push_back(in.f32());
            p.keys.push_back(std::move(key));
        }
    } else {
        in.fail("unknown property class \"" + c + "\"");
    }
    return p;
}

std::vector<Property> readPropertyList(Cursor& in) {
    // The bound is 8 because every property starts with two u32 string indices.
    const std::uint32_t n = in.count(8);
    std::vector<Property> out;
    for (std::uint32_t i = 0; i < n; ++i)
        out.push_back(readProperty(in));
    return out;
}

// Every node record begins this way: class string index, then the name stored inline as a
// length-prefixed byte run, which does not touch the string table, then a u32 and the property
// list.
void readHead(Cursor& in, NodeHead& head) {
    head.className = in.str();
    const std::uint32_t length = in.count(1);
    head.name.resize(length);
    in.raw(head.name.data(), length);
    head.reserved = in.u32();
    head.properties = readPropertyList(in);
}

// Fixed layout: u32, string index, four u32s, then 16 floats.
Texture readTexture(Cursor& in) {
    Texture t;
    t.parameter = in.u32();
    t.name = in.str();
    t.addressU = in.u32();
    t.addressV = in.u32();
    t.parameter5 = in.u32();
    t.parameter6 = in.u32();
    t.matrix = in.floats<16>();
    return t;
}

// The count must equal 27 exactly, then 27 raw bytes follow.
std::array<std::uint8_t, 27> readVertexFormat(Cursor& in) {
    if (in.u32() != kVertexSemantics)
        in.fail("vertex format without 27 entries");
    std::array<std::uint8_t, 27> out;
    in.raw(out.data(), out.size());
    return out;
}

Vertices readVertices(Cursor& in) {
    Vertices v;
    v.count = in.u32();
    v.floatsPerVertex = in.u32();
    // Computed in 64 bits so the product cannot overflow, and checked against the bytes left
    // before resizing; for example count 10 with 8 floats per vertex needs 320 bytes.
    const std::uint64_t total = std::uint64_t{v.count} * v.floatsPerVertex;
    if (total > in.left() / 4)
        in.fail("vertex data exceeds the file");
    v.floats.resize(total);
    in.raw(v.floats.data(), total * 4);
    return v;
}

Indices readIndices(Cursor& in) {
    Indices x;
    // Code 0, 1 or 2 selects 1-, 2- or 4-byte values, which is also the per-item minimum passed to
    // count; the kind u32 follows the count.
    x.widthCode = in.u8();
    if (x.widthCode > 2)
        in.fail("index width code " + std::to_string(x.widthCode));
    const std::uint32_t n = in.count(std::size_t{1} << x.widthCode);
    x.kind = in.u32();
    std::uint32_t largest = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t v = x.widthCode == 0 ? in.u8() : x.widthCode == 1 ? in.u16() : in.u32();
        x.values.push_back(v);
        largest = std::max(largest, v);
    }
    // The code must be the smallest width that holds the largest value: largest 255 needs 0, 256
    // needs 1, 70000 needs 2, and an empty list must use 0.
    const std::uint8_t narrowest = n == 0 || largest < 256 ? 0 : largest > 65535 ? 2 : 1;
    if (x.widthCode != narrowest)
        in.fail("index width code " + std::to_string(x.widthCode) + " where " + std::to_string(narrowest) +
                " is the narrowest");
    return x;
}

Material readMaterial(Cursor& in) {
    Material m;
    // Sections are tagged by a key string, may come in any order, may each appear at most once,
    // and number at most 12.
    m.sectionCount = in.u32();
    if (m.sectionCount > 12)
        in.fail("material with " + std::to_string(m.sectionCount) + " sections");
    std::set<std::string> seen;
    for (std::uint32_t s = 0; s < m.sectionCount; ++s) {
        // Each key goes through str, so key strings take part in the first-use order like any
        // other reference.
        const std::string key = in.str();
        if (!seen.insert(key).second)
            in.fail("material key \"" + key + "\" twice");
        m.keys.push_back(key);
        if (key == "BLENDING") {
            m.blending = in.u8();
        } else if (key == "DEPTH_BIAS") {
            m.depthBias = in.u32();
        } else if (key == "VERTEX_FORMAT") {
            m.vertexFormat = readVertexFormat(in);
        } else if (key == "TEXTURE_COORDINATES_CHANNELS") {
            if (in.u32() != kChannelEntries)
                in.fail("texture channels without 13 entries");
            // The 13 channel entries fill the array in file order.
            for (std::uint32_t& c : m.channels)
                c = in.u32();
        } else if (key == "MATERIAL_NAME") {
            m.materialName = in.str();
        } else if (key == "NAME") {
            m.name = in.str();
        } else if (key == "SHADOWS") {
            m.shadows = in.u8();
        } else if (key == "TEXTURES") {
            // Minimum bytes per entry: slot 4, parameter 4, name index plus four u32s 20, matrix
            // 64, i.e. 92.
            const std::uint32_t n = in.count(4 + 4 + 20 + 64);
            for (std::uint32_t t = 0; t < n; ++t) {
                const std::uint32_t slot = in.u32();
                // Slots must be strictly increasing and below 19: slot 2 after slot 2 fails, as
                // does slot 1 after slot 3.
                if (slot >= kTextureSlots || (!m.textures.empty() && slot <= m.textures.back().first))
                    in.fail("texture slot " + std::to_string(slot) + " out of range or order");
                m.textures.emplace_back(slot, readTexture(in));
            }
        } else if (key == "UNIFORMS") {
            m.uniforms = readPropertyList(in);
        } else if (key == "ANIMATED_UNIFORMS") {
            m.animatedUniforms = readPropertyList(in);
        } else if (key == "BILLBOARD") {
            // Elements of a braced list are evaluated left to right, so the first byte read lands
            // in element 0.
            m.billboard = std::array<std::uint8_t, 2>{in.u8(), in.u8()};
        } else if (key == "DECAL") {
            m.decal = in.u8();
        } else {
            in.fail("unknown material key \"" + key + "\"");
        }
    }
    return m;
}

// Unlike animated properties, values here are f64; each key takes 8 * (values + 1) bytes, 32 for
// values 3.
std::vector<Key> readKeys(Cursor& in, std::size_t values) {
    const std::uint32_t n = in.count(8 * (values + 1));
    std::vector<Key> keys(n);
    for (Key& key : keys) {
        key.time = in.f64();
        for (std::size_t i = 0; i < values; ++i)
            key.value.push_back(in.f64());
    }
    return keys;
}

// The base transform takes 14 doubles; then come position, rotation and scale channel lists. A
// channel needs at least its argument and key count (8 bytes), a scale channel a second key count
// (12).
void readAnimation(Cursor& in, HierarchyNode& node) {
    node.basePosition = in.doubles<3>();
    node.baseRotation = in.doubles<4>();
    node.baseScaleOrientation = in.doubles<4>();
    node.baseScale = in.doubles<3>();
    for (std::uint32_t n = in.count(8); n > 0; --n) {
        AnimationChannel c;
        c.argument = in.u32();
        c.keys = readKeys(in, 3);
        node.positionChannels.push_back(std::move(c));
    }
    for (std::uint32_t n = in.count(8); n > 0; --n) {
        AnimationChannel c;
        c.argument = in.u32();
        c.keys = readKeys(in, 4);
        node.rotationChannels.push_back(std::move(c));
    }
    for (std::uint32_t n = in.count(12); n > 0; --n) {
        AnimationChannel c;
        c.argument = in.u32();
        // A scale channel reads two key lists: first 4-value orientation keys, then 3-value scale
        // keys.
        c.keys = readKeys(in, 4);
        c.scaleKeys = readKeys(in, 3);
        node.scaleChannels.push_back(std::move(c));
    }
}

HierarchyNode readHierarchyNode(Cursor& in) {
    HierarchyNode node;
    readHead(in, node);
    const std::string& c = node.className;
    // All five animation classes share the transform matrix and add the animation block after it.
    const bool animation = c == "model::ArgAnimationNode" || c == "model::ArgPositionNode" ||
                           c == "model::ArgRotationNode" || c == "model::ArgScaleNode" ||
                           c == "model::ArgAnimatedBone";
    // These two classes carry nothing after the head.
    if (c == "model::Node" || c == "model::TmpNumberRoot") {
    } else if (c == "model::TransformNode" || c == "model::Bone" || animation) {
        node.matrix = in.doubles<16>();
        if (animation)
            readAnimation(in, node);
        // Bones append an inverse bind matrix after the transform (and after the animation block
        // for animated bones).
        if (c == "model::Bone" || c == "model::ArgAnimatedBone")
            node.inverseBind = in.doubles<16>();
    } else if (c == "model::ArgVisibilityNode") {
        for (std::uint32_t n = in.count(8); n > 0; --n) {
            VisibilityEntry e;
            e.argument = in.u32();
            for (std::uint32_t r = in.count(16); r > 0; --r) {
                // Read into a local first because the evaluation order of function arguments is
                // unspecified; two reads inside one emplace_back call could swap from and to.
                const double from = in.f64();
                e.ranges.emplace_back(from, in.f64());
            }
            node.visibility.push_back(std::move(e));
        }
    } else if (c == "model::LodNode") {
        for (std::uint32_t n = in.count(16); n > 0; --n) {
            // Same reason as the visibility ranges: the near value must be read before the second
            // one.
            const double nearSquared = in.f64();
            node.lodRanges.emplace_back(nearSquared, in.f64());
        }
    } else if (c == "model::BillboardNode") {
        // A braced list, so the first byte read becomes element 0; then a matrix and 24 raw bytes.
        node.billboardSettings = {in.u8(), in.u8()};
        node.matrix = in.doubles<16>();
        in.raw(node.billboardTail.data(), node.billboardTail.size());
    } else {
        in.fail("unknown hierarchy class \"" + c + "\"");
    }
    return node;
}

// An omni entry takes 48 bytes (3 doubles, 5 floats, one u32), the bound used for omni lights;
// spot entries add 4 floats and a byte for 65.
FakeLight readFakeLight(Cursor& in, bool spot) {
    FakeLight l;
    l.position = in.doubles<3>();
    l.lb = in.floats<2>();
    l.rt = in.floats<2>();
    l.size = in.f32();
    l.controlEntry = in.u32();
    if (spot) {
        l.lbBack = in.floats<2>();
        l.rtBack = in.floats<2>();
        l.hasBack = in.u8();
    }
    return l;
}

// Keeps the cursor with the node and material counts so every control and material index can be
// range-checked while the group records are read.
class AttachedReader {
public:
    AttachedReader(Cursor& in, std::uint32_t nodeCount, std::size_t materialCount)
        : in_(in), nodeCount_(nodeCount), materialCount_(materialCount) {}

    AttachedNode read() {
        AttachedNode node;
        readHead(in_, node);
        const std::string& c = node.className;
        if (c == "model::Connector") {
            // A connector is one control index followed by a u32 kept in controlReserved.
            control(node);
            node.controlReserved.push_back(in_.u32());
        } else if (c == "model::LightNode") {
            readLight(node);
        } else if (c == "model::RenderNode" || c == "model::NumberNode") {
            readRender(node);
            if (c == "model::NumberNode") {
                // One item list per control that readRender read; each 16-byte item is copied raw
                // into NumberItem, so its four fields come straight from the bytes in order.
                for (std::size_t p = 0; p < node.controls.size(); ++p) {
                    std::vector<NumberItem> items(in_.count(16));
                    for (NumberItem& item : items)
                        in_.raw(&item, sizeof item);
                    node.numbers.push_back(std::move(items));
                }
            }
        } else if (c == "model::SkinNode") {
            // Skin layout: base render part, bones, box only when version() is 1 or more, then
            // vertices and indices, with no vertex-format record.
            baseRender(node);
            bones(node);
            if (node.version() >= 1)
                node.box = in_.floats<6>();
            node.vertices = readVertices(in_);
            node.indices = readIndices(in_);
        } else if (c == "model::ShellSkinNode") {
            bones(node);
            // At the end of the data peekU32 gives nullopt, which is unequal to 27, so the box
            // branch runs and then fails as a short file.
            if (in_.peekU32() != kVertexSemantics)
                node.box = in_.floats<6>();
            node.vertexFormat = readVertexFormat(in_);
            node.vertices = readVertices(in_);
            node.indices = readIndices(in_);
        } else if (c == "model::ShellNode") {
            control(node);
            node.vertexFormat = readVertexFormat(in_);
            node.vertices = readVertices(in_);
            node.indices = readIndices(in_);
        } else if (c == "model::SegmentsNode") {
            control(node);
            // Each segment takes 6 floats, 24 bytes.
            for (std::uint32_t n = in_.count(24); n > 0; --n)
                node.segments.push_back(in_.floats<6>());
        } else if (c == "model::FakeOmniLightsNode" || c == "model::AnimatedFakeOmniLightsNode") {
            baseRender(node);
            // Omni control entries take 8 bytes each: control index plus a reserved u32.
            for (std::uint32_t n = in_.count(8); n > 0; --n) {
                control(node);
                node.controlReserved.push_back(in_.u32());
            }
            for (std::uint32_t n = in_.count(48); n > 0; --n)
                node.lights.push_back(readFakeLight(in_, false));
            if (c == "model::AnimatedFakeOmniLightsNode")
                readSamples(node);
        } else if (c == "model::FakeSpotLightsNode" || c == "model::AnimatedFakeSpotLightsNode") {
            baseRender(node);
            // Spot control entries take 20 bytes each: control, reserved u32 and three floats.
            for (std::uint32_t n = in_.count(20); n > 0; --n) {
                control(node);
                node.controlReserved.push_back(in_.u32());
                node.controlDirections.push_back(in_.floats<3>());
            }
            for (std::uint32_t n = in_.count(65); n > 0; --n)
                node.lights.push_back(readFakeLight(in_, true));
            // Only for version exactly 2: one float triple per light just read, and directions is
            // engaged even when there are no lights.
            if (node.version() == 2) {
                node.directions.emplace();
                for (std::size_t i = 0; i < node.lights.size(); ++i)
                    node.directions->push_back(in_.floats<3>());
            }
            if (c == "model::AnimatedFakeSpotLightsNode")
                readSamples(node);
        } else if (c == "model::FakeSpotLights3Node") {
            baseRender(node);
            // Here control entries are bare indices of 4 bytes, with no reserved u32.
            for (std::uint32_t n = in_.count(4); n > 0; --n)
                control(node);
            node.vertices = readVertices(in_);
        } else {
            in_.fail("unknown attached class \"" + c + "\"");
        }
        return node;
    }

private:
    // The index must name a hierarchy node already read; kNone also fails here.
    void control(AttachedNode& node) {
        const std::uint32_t index = in_.u32();
        if (index >= nodeCount_)
            in_.fail("node index " + std::to_string(index) + " outside " + std::to_string(nodeCount_) + " nodes");
        node.controls.push_back(index);
    }

    // Bone indices are controls followed by a single damage value.
    void bones(AttachedNode& node) {
        for (std::uint32_t n = in_.count(4); n > 0; --n)
            control(node);
        node.damage.push_back(in_.u32());
    }

    // With no materials in the root, any material index fails.
    void baseRender(AttachedNode& node) {
        node.renderReserved = in_.u32();
        node.material = in_.u32();
        if (*node.material >= materialCount_)
            in_.fail("material " + std::to_string(*node.material) + " of " + std::to_string(materialCount_));
    }

    void readLight(AttachedNode& node) {
        control(node);
        node.spot = in_.u8();
        node.lightParameterCount = in_.u32();
        // Only 7 or 10 parameters are accepted; 10 also brings the light-type byte after them.
        if (node.lightParameterCount != 7 && node.lightParameterCount != 10)
            in_.fail("light with " + std::to_string(node.lightParameterCount) + " parameters");
        for (std::uint32_t i = 0; i < node.lightParameterCount; ++i)
            node.lightParameters.push_back(readProperty(in_));
        if (node.lightParameterCount == 10)
            node.lightType = in_.u8();
        const std::uint8_t hasTexture = in_.u8();
        // The texture flag must be 0 or 1; 1 means a texture record follows.
        if (hasTexture > 1)
            in_.fail("light texture flag " + std::to_string(hasTexture));
        if (hasTexture)
            node.lightTexture = readTexture(in_);
    }

    void readRender(AttachedNode& node) {
        baseRender(node);
        // A bound of 8 fits the one-part entry of control and damage; entries of a multi-part node
        // take 12 bytes.
        const std::uint32_t parts = in_.count(8);
        for (std::uint32_t p = 0; p < parts; ++p) {
            control(node);
            if (parts > 1)
                node.controlReserved.push_back(in_.u32());
            node.damage.push_back(in_.u32());
        }
        node.vertices = readVertices(in_);
        node.indices = readIndices(in_);
        // The water mask is present for any nonzero version().
        if (node.version() != 0)
            node.waterMask = in_.u32();
    }

    // Argument, samples per light, then a counted list of floats; the per-light figure is stored
    // but not checked against the list length.
    void readSamples(AttachedNode& node) {
        node.animationArgument = in_.u32();
        node.samplesPerLight = in_.u32();
        node.samples.resize(in_.count(4));
        for (float& s : node.samples)
            s = in_.f32();
    }

    Cursor& in_;
    std::uint32_t nodeCount_;
    std::size_t materialCount_;
};

// Allowed group names in their required order; readFile demands each group's position here be
// strictly greater than the previous one's.
const char* const kGroupNames[] = {"CONNECTORS", "SHELL_NODES", "LIGHT_NODES", "RENDER_NODES"};

}  // namespace

std::uint32_t NodeHead::version() const {
    // Only a property of the unsigned class counts; a "__VERSION__" property of another class
    // yields 0, as does none at all.
    const Property* p = property("__VERSION__");
    return p && p->className == "model::Property<unsigned int>" ? p->uint : 0;
}

// Linear search returning the first property with that name; the pointer stays valid only while
// properties is unchanged.
const Property* NodeHead::property(std::string_view wanted) const {
    for (const Property& p : properties) {
        if (p.name == wanted)
            return &p;
    }
    return nullptr;
}

// First group with that name; the pointer stays valid only while groups is unchanged.
const Group* File::group(std::string_view wanted) const {
    for (const Group& g : groups) {
        if (g.name == wanted)
            return &g;
    }
    return nullptr;
}

File readFile(const std::vector<std::uint8_t>& bytes) {
    Cursor in(bytes);
    File file;
    char magic[3];
    // Three magic bytes, then a u16 version that must be 10.
    in.raw(magic, 3);
    if (std::memcmp(magic, "UVK", 3) != 0)
        in.fail("no UVK magic");
    file.version = in.u16();
    if (file.version != 10)
        in.fail("version " + std::to_string(file.version));

    // The length is bounded by the bytes left, since count checks it with a 1-byte minimum.
    file.tableLength = in.count(1);
    std::string table(file.tableLength, '\0');
    in.raw(table.data(), table.size());
    // With a final NUL, find always succeeds inside the loop; an empty table yields no strings.
    // Example: the bytes "a\0bc\0" split into "a" and "bc", while "a\0a\0" fails as a repeat.
    if (!table.empty() && table.back() != '\0')
        in.fail("string table without a final NUL");
    std::set<std::string> distinct;
    for (std::size_t start = 0; start < table.size();) {
        const std::size_t end = table.find('\0', start);
        file.strings.push_back(table.substr(start, end - start));
        if (!distinct.insert(file.strings.back()).second)
            in.fail("string \"" + file.strings.back() + "\" twice in the table");
        start = end + 1;
    }
    // Must come before the first str call, which is in readHead of the root just below.
    in.setTable(file.strings);
    file.reserved = in.u64();

    readHead(in, file.root);
    // 18 doubles fill the root's box array.
    for (double& v : file.root.boxes)
        v = in.f64();
    // Each material needs at least its 4-byte section count.
    for (std::uint32_t n = in.count(4); n > 0; --n)
        file.root.materials.push_back(readMaterial(in));
    file.root.reserved2 = in.u32();
    file.root.handles = in.u32();

    // 16 bytes is the smallest hierarchy record: class index, name length, reserved u32 and
    // property count.
    const std::uint32_t nodeCount = in.count(16);
    for (std::uint32_t i = 0; i < nodeCount; ++i)
        file.nodes.push_back(readHierarchyNode(in));
    for (std::uint32_t i = 0; i < nodeCount; ++i) {
        // Parents come after all node records, one u32 per node; parents kNone, 0, 0, 1 are valid,
        // while node 2 with parent 2 fails.
        const std::uint32_t parent = in.u32();
        // Pre-order: the top has no parent, every other node comes after its parent.
        if (i == 0 ? parent != kNone : parent >= i)
            in.fail("node " + std::to_string(i) + " has parent " + std::to_string(parent));
        file.parents.push_back(parent);
    }

    file.groupCount = in.u32();
    // The group count is a plain u32, not a bounded count, so it is capped at 4 here.
    if (file.groupCount > 4)
        in.fail(std::to_string(file.groupCount) + " groups");
    // Built only now, when the node count and material count it checks against are known.
    AttachedReader attached(in, nodeCount, file.root.materials.size());
    int lastGroup = -1;
    for (std::uint32_t g = 0; g < file.groupCount; ++g) {
        Group group;
        group.name = in.str();
        int which = 0;
        // Position of the name in kGroupNames: RENDER_NODES (3) followed by CONNECTORS (0) fails,
        // as does any name not in the list.
        while (which < 4 && group.name != kGroupNames[which])
            ++which;
        if (which == 4 || which <= lastGroup)
            in.fail("group \"" + group.name + "\" unknown or out of order");
        lastGroup = which;
        const std::uint32_t n = in.count(8);
        // A group that is present must hold at least one record.
        if (n == 0)
            in.fail("empty group \"" + group.name + "\"");
        for (std::uint32_t i = 0; i < n; ++i)
            group.nodes.push_back(attached.read());
        file.groups.push_back(std::move(group));
    }
    // Both end checks run only after every record is read: no trailing bytes and every table
    // string referenced.
    if (in.left() != 0)
        in.fail(std::to_string(in.left()) + " bytes left over");
    if (in.stringsUsed() != file.strings.size())
        in.fail("string " + std::to_string(in.stringsUsed()) + " of the table is never used");
    return file;
}

std::vector<std::uint8_t> loadBytes(const std::string& path) {
    // Opened in binary mode and read whole through stream iterators; only a failure to open
    // throws.
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        throw FormatError("cannot open " + path);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

}  // namespace uvk_test
