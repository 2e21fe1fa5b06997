// Value forms shared by the property classes: record bytes, comparison tolerance and text.
#pragma once

#include <cstdint>
#include <string>

#include <osg/Vec2f>
#include <osg/Vec3f>
#include <osg/Vec4f>

#include "binary_file.h"

namespace model::property_value {

void write(io::IBinaryFileW& out, float value);
void write(io::IBinaryFileW& out, std::uint32_t value);
void write(io::IBinaryFileW& out, const osg::Vec2f& value);
void write(io::IBinaryFileW& out, const osg::Vec3f& value);
void write(io::IBinaryFileW& out, const osg::Vec4f& value);
void write(io::IBinaryFileW& out, const std::string& value);

void read(io::IBinaryFileR& in, float& value);
void read(io::IBinaryFileR& in, std::uint32_t& value);
void read(io::IBinaryFileR& in, osg::Vec2f& value);
void read(io::IBinaryFileR& in, osg::Vec3f& value);
void read(io::IBinaryFileR& in, osg::Vec4f& value);
void read(io::IBinaryFileR& in, std::string& value);

// Floats within 1e-5 (single precision, NaN never), integers and texts exactly.
bool nearlyEqual(float a, float b);
bool nearlyEqual(std::uint32_t a, std::uint32_t b);
bool nearlyEqual(const osg::Vec2f& a, const osg::Vec2f& b);
bool nearlyEqual(const osg::Vec3f& a, const osg::Vec3f& b);
bool nearlyEqual(const osg::Vec4f& a, const osg::Vec4f& b);
bool nearlyEqual(const std::string& a, const std::string& b);

// "%f" floats, "%u" integers, vec2(x,y) / vec3(...) / vec4(...), texts as Lua string literals.
std::string text(float value);
std::string text(std::uint32_t value);
std::string text(double value);
std::string text(const osg::Vec2f& value);
std::string text(const osg::Vec3f& value);
std::string text(const osg::Vec4f& value);
std::string text(const std::string& value);

}  // namespace model::property_value
