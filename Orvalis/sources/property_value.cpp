#include "property_value.h"

#include <cmath>

#include "binary_io.h"
#include "kx/format.h"

namespace model::property_value {

void write(io::IBinaryFileW& out, float value) { io::writeFloat(out, value); }
void write(io::IBinaryFileW& out, std::uint32_t value) { io::writeUInt32(out, value); }
void write(io::IBinaryFileW& out, const osg::Vec2f& value) { io::writeVec2f(out, value.ptr()); }
void write(io::IBinaryFileW& out, const osg::Vec3f& value) { io::writeVec3f(out, value.ptr()); }
void write(io::IBinaryFileW& out, const osg::Vec4f& value) { io::writeVec4f(out, value.ptr()); }
void write(io::IBinaryFileW& out, const std::string& value) { out.writeString(value); }

void read(io::IBinaryFileR& in, float& value) { value = io::readFloat(in); }
void read(io::IBinaryFileR& in, std::uint32_t& value) { value = io::readUInt32(in); }
void read(io::IBinaryFileR& in, osg::Vec2f& value) { value = io::readVec2f(in); }
void read(io::IBinaryFileR& in, osg::Vec3f& value) { value = io::readVec3f(in); }
void read(io::IBinaryFileR& in, osg::Vec4f& value) { value = io::readVec4f(in); }
void read(io::IBinaryFileR& in, std::string& value) { value = in.readString(); }

namespace {

constexpr float kTolerance = 1e-5f;

template <class V, int N>
bool nearComponents(const V& a, const V& b) {
    for (int i = 0; i < N; ++i)
        if (!nearlyEqual(a[i], b[i]))
            return false;
    return true;
}

template <class V, int N>
std::string vectorText(const char* prefix, const V& value) {
    std::string result = prefix;
    for (int i = 0; i < N; ++i) {
        if (i)
            result += ',';
        result += text(value[i]);
    }
    result += ')';
    return result;
}

}  // namespace

bool nearlyEqual(float a, float b) { return std::fabs(b - a) <= kTolerance; }
bool nearlyEqual(std::uint32_t a, std::uint32_t b) { return a == b; }
bool nearlyEqual(const osg::Vec2f& a, const osg::Vec2f& b) { return nearComponents<osg::Vec2f, 2>(a, b); }
bool nearlyEqual(const osg::Vec3f& a, const osg::Vec3f& b) { return nearComponents<osg::Vec3f, 3>(a, b); }
bool nearlyEqual(const osg::Vec4f& a, const osg::Vec4f& b) { return nearComponents<osg::Vec4f, 4>(a, b); }
bool nearlyEqual(const std::string& a, const std::string& b) { return a == b; }

std::string text(float value) { return text(static_cast<double>(value)); }

std::string text(double value) {
    // "%f" of the largest double has 309 integer digits.
    char buffer[400];
    kx_snprintf(buffer, sizeof buffer, "%f", value);
    return buffer;
}

std::string text(std::uint32_t value) {
    char buffer[16];
    kx_snprintf(buffer, sizeof buffer, "%u", value);
    return buffer;
}

std::string text(const osg::Vec2f& value) { return vectorText<osg::Vec2f, 2>("vec2(", value); }
std::string text(const osg::Vec3f& value) { return vectorText<osg::Vec3f, 3>("vec3(", value); }
std::string text(const osg::Vec4f& value) { return vectorText<osg::Vec4f, 4>("vec4(", value); }

std::string text(const std::string& value) {
    // The text is run as Lua at the next export: it must read back as the same bytes and never as code.
    std::string result = "\"";
    for (char c : value) {
        switch (c) {
        case '\\': result += "\\\\"; break;
        case '"': result += "\\\""; break;
        case '\n': result += "\\n"; break;
        case '\r': result += "\\r"; break;
        // Three digits, so a following digit is not taken into the escape.
        case '\0': result += "\\000"; break;
        default: result += c; break;
        }
    }
    result += '"';
    return result;
}

}  // namespace model::property_value
