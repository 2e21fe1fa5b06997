// The eleven property classes. Values, arguments and keys are plain fields that the owner sets directly.
// Key lists are kept in the order given; read sorts them by time. Copies share nothing.
#pragma once

#include <string>

#include <osg/Vec2f>
#include <osg/Vec3f>
#include <osg/Vec4f>

#include "kx/containers.h"
#include "property.h"
#include "property_value.h"

namespace model {

template <class V>
class StaticValueProperty : public IStaticProperty {
public:
    using Value = V;

    std::string toString() const override { return name + " = " + property_value::text(value) + ";"; }
    void read(io::IBinaryFileR& in) override {
        IProperty::read(in);
        property_value::read(in, value);
    }
    void write(io::IBinaryFileW& out) const override {
        IProperty::write(out);
        property_value::write(out, value);
    }
    bool equals(const Ref<IProperty>& other) const override {
        return sameIdentity(*other) &&
               property_value::nearlyEqual(value, static_cast<const StaticValueProperty&>(*other).value);
    }

    V value{};
};

template <class V>
class AnimatedValueProperty : public IAnimatedProperty {
public:
    using Value = V;
    struct Key {
        double time = 0.0;
        V value{};
    };

    std::string toString() const override;
    void read(io::IBinaryFileR& in) override;
    void write(io::IBinaryFileW& out) const override;
    bool equals(const Ref<IProperty>& other) const override;

    kx::vector<Key> keys;
};

#define MODEL_PROPERTY_CLASS(Class, Base, RegisteredName)                                   \
    class Class final : public Base {                                                    \
    public:                                                                              \
        static constexpr const char* kClassName = RegisteredName;                        \
        const char* getClassName() const override { return kClassName; }                 \
        void accept(IPropertyVisitor& visitor) override { visitor.visit(*this); }        \
    }

MODEL_PROPERTY_CLASS(FloatProperty, StaticValueProperty<float>, "model::Property<float>");
MODEL_PROPERTY_CLASS(UIntProperty, StaticValueProperty<std::uint32_t>, "model::Property<unsigned int>");
MODEL_PROPERTY_CLASS(Vec2fProperty, StaticValueProperty<osg::Vec2f>, "model::Property<osg::Vec2f>");
MODEL_PROPERTY_CLASS(Vec3fProperty, StaticValueProperty<osg::Vec3f>, "model::Property<osg::Vec3f>");
MODEL_PROPERTY_CLASS(Vec4fProperty, StaticValueProperty<osg::Vec4f>, "model::Property<osg::Vec4f>");
MODEL_PROPERTY_CLASS(StringProperty, StaticValueProperty<std::string>, "model::Property<const char*>");
MODEL_PROPERTY_CLASS(AnimatedFloatProperty, AnimatedValueProperty<float>, "model::AnimatedProperty<float>");
MODEL_PROPERTY_CLASS(AnimatedVec2fProperty, AnimatedValueProperty<osg::Vec2f>, "model::AnimatedProperty<osg::Vec2f>");
MODEL_PROPERTY_CLASS(AnimatedVec3fProperty, AnimatedValueProperty<osg::Vec3f>, "model::AnimatedProperty<osg::Vec3f>");
MODEL_PROPERTY_CLASS(AnimatedVec4fProperty, AnimatedValueProperty<osg::Vec4f>, "model::AnimatedProperty<osg::Vec4f>");

#undef MODEL_PROPERTY_CLASS

// The argument alone.
class ArgumentProperty final : public IAnimatedProperty {
public:
    static constexpr const char* kClassName = "model::ArgumentProperty";
    const char* getClassName() const override { return kClassName; }
    void accept(IPropertyVisitor& visitor) override { visitor.visit(*this); }
    std::string toString() const override;
};

// Applied by ClassRegistry::create<T>(name, value...); a name alone leaves the value at zero.
void initCreated(FloatProperty& property, const char* name, float value = 0.0f);
void initCreated(UIntProperty& property, const char* name, std::uint32_t value);
void initCreated(Vec3fProperty& property, const char* name);
void initCreated(Vec3fProperty& property, const char* name, float x, float y, float z);
void initCreated(StringProperty& property, const char* name, const char* value);

extern template class AnimatedValueProperty<float>;
extern template class AnimatedValueProperty<osg::Vec2f>;
extern template class AnimatedValueProperty<osg::Vec3f>;
extern template class AnimatedValueProperty<osg::Vec4f>;

}  // namespace model
