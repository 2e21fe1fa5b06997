// model::IProperty: a named, typed value of a node or material, static or bound to an animation argument.
// Each property writes its own record (class string, name, value) and reads it back (the caller has read
// the class string to choose the class). Used by one thread at a time; only the count is atomic.
#pragma once

#include <cstdint>
#include <string>

#include "binary_file.h"
#include "object.h"

namespace model {

class FloatProperty;
class UIntProperty;
class Vec2fProperty;
class Vec3fProperty;
class Vec4fProperty;
class StringProperty;
class ArgumentProperty;
class AnimatedFloatProperty;
class AnimatedVec2fProperty;
class AnimatedVec3fProperty;
class AnimatedVec4fProperty;

inline constexpr std::uint32_t kNoArgument = 0xFFFFFFFFu;

class IPropertyVisitor {
public:
    virtual ~IPropertyVisitor() = default;
    virtual void visit(AnimatedVec4fProperty& property) = 0;
    virtual void visit(AnimatedVec3fProperty& property) = 0;
    virtual void visit(AnimatedVec2fProperty& property) = 0;
    virtual void visit(AnimatedFloatProperty& property) = 0;
    virtual void visit(ArgumentProperty& property) = 0;
    virtual void visit(StringProperty& property) = 0;
    virtual void visit(Vec4fProperty& property) = 0;
    virtual void visit(Vec3fProperty& property) = 0;
    virtual void visit(Vec2fProperty& property) = 0;
    virtual void visit(UIntProperty& property) = 0;
    virtual void visit(FloatProperty& property) = 0;
};

class IProperty : public IObject {
public:
    // The registered class name.
    virtual const char* getClassName() const = 0;
    virtual bool isAnimated() const = 0;
    // One assignment in the user-property syntax, ending in ";".
    virtual std::string toString() const = 0;
    virtual void accept(IPropertyVisitor& visitor) = 0;
    // Name and value; stream failures pass through and may leave the property partly read.
    virtual void read(io::IBinaryFileR& in);
    virtual void write(io::IBinaryFileW& out) const;
    // Same name (case-sensitive), same class, values within the class's tolerance. other must not be empty.
    virtual bool equals(const Ref<IProperty>& other) const = 0;

    std::string name = "UnNamed";

protected:
    bool sameIdentity(const IProperty& other) const;
};

class IStaticProperty : public IProperty {
public:
    bool isAnimated() const override { return false; }
};

class IAnimatedProperty : public IProperty {
public:
    bool isAnimated() const override { return true; }
    void read(io::IBinaryFileR& in) override;
    void write(io::IBinaryFileW& out) const override;
    bool equals(const Ref<IProperty>& other) const override;

    std::uint32_t argument = kNoArgument;
};

}  // namespace model
