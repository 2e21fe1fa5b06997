#include "binary_io.h"

namespace io {

namespace {

template <class T>
void writeLittleEndian(IBinaryFileW& out, T value) {
    std::uint8_t bytes[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    out.write(bytes, sizeof(T));
}

template <class T>
T readLittleEndian(IBinaryFileR& in) {
    std::uint8_t bytes[sizeof(T)] = {};
    in.read(bytes, sizeof(T));
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>(value | static_cast<T>(bytes[i]) << (8 * i));
    return value;
}

}  // namespace

void writeUInt8(IBinaryFileW& out, std::uint8_t value) { out.write(&value, 1); }
void writeUInt16(IBinaryFileW& out, std::uint16_t value) { writeLittleEndian(out, value); }
void writeUInt32(IBinaryFileW& out, std::uint32_t value) { writeLittleEndian(out, value); }
void writeUInt64(IBinaryFileW& out, std::uint64_t value) { writeLittleEndian(out, value); }
void writeFloat(IBinaryFileW& out, float value) { out.write(&value, sizeof value); }
void writeDouble(IBinaryFileW& out, double value) { out.write(&value, sizeof value); }
void writeVec2f(IBinaryFileW& out, const float* v) { out.write(v, 2 * sizeof(float)); }
void writeVec3f(IBinaryFileW& out, const float* v) { out.write(v, 3 * sizeof(float)); }
void writeVec4f(IBinaryFileW& out, const float* v) { out.write(v, 4 * sizeof(float)); }
void writeVec3d(IBinaryFileW& out, const double* v) { out.write(v, 3 * sizeof(double)); }
void writeQuatd(IBinaryFileW& out, const double* v) { out.write(v, 4 * sizeof(double)); }
void writeMatrixf(IBinaryFileW& out, const float* m) { out.write(m, 16 * sizeof(float)); }
void writeMatrixd(IBinaryFileW& out, const double* m) { out.write(m, 16 * sizeof(double)); }

std::uint8_t readUInt8(IBinaryFileR& in) { return readLittleEndian<std::uint8_t>(in); }
std::uint16_t readUInt16(IBinaryFileR& in) { return readLittleEndian<std::uint16_t>(in); }
std::uint32_t readUInt32(IBinaryFileR& in) { return readLittleEndian<std::uint32_t>(in); }

float readFloat(IBinaryFileR& in) {
    float value = 0.0f;
    in.read(&value, sizeof value);
    return value;
}

double readDouble(IBinaryFileR& in) {
    double value = 0.0;
    in.read(&value, sizeof value);
    return value;
}

osg::Vec2f readVec2f(IBinaryFileR& in) {
    osg::Vec2f v(0.0f, 0.0f);
    in.read(v.ptr(), 2 * sizeof(float));
    return v;
}

osg::Vec3f readVec3f(IBinaryFileR& in) {
    osg::Vec3f v(0.0f, 0.0f, 0.0f);
    in.read(v.ptr(), 3 * sizeof(float));
    return v;
}

osg::Vec4f readVec4f(IBinaryFileR& in) {
    osg::Vec4f v(0.0f, 0.0f, 0.0f, 0.0f);
    in.read(v.ptr(), 4 * sizeof(float));
    return v;
}

}  // namespace io
