// Little-endian numbers and raw float/double blocks over the model file streams. Each write function makes
// exactly one call of IBinaryFileW::write; the read functions read the same forms back.
#pragma once

#include <cstdint>

#include <osg/Vec2f>
#include <osg/Vec3f>
#include <osg/Vec4f>

#include "binary_file.h"

namespace io {

void writeUInt8(IBinaryFileW& out, std::uint8_t value);
void writeUInt16(IBinaryFileW& out, std::uint16_t value);
void writeUInt32(IBinaryFileW& out, std::uint32_t value);
void writeUInt64(IBinaryFileW& out, std::uint64_t value);
void writeFloat(IBinaryFileW& out, float value);
void writeDouble(IBinaryFileW& out, double value);
// Components in order, taken from the pointer to the first one.
void writeVec2f(IBinaryFileW& out, const float* v);
void writeVec3f(IBinaryFileW& out, const float* v);
void writeVec4f(IBinaryFileW& out, const float* v);
void writeVec3d(IBinaryFileW& out, const double* v);
void writeQuatd(IBinaryFileW& out, const double* v);
void writeMatrixf(IBinaryFileW& out, const float* m);
void writeMatrixd(IBinaryFileW& out, const double* m);

std::uint8_t readUInt8(IBinaryFileR& in);
std::uint16_t readUInt16(IBinaryFileR& in);
std::uint32_t readUInt32(IBinaryFileR& in);
float readFloat(IBinaryFileR& in);
double readDouble(IBinaryFileR& in);
osg::Vec2f readVec2f(IBinaryFileR& in);
osg::Vec3f readVec3f(IBinaryFileR& in);
osg::Vec4f readVec4f(IBinaryFileR& in);

}  // namespace io
