#include "properties.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "binary_io.h"

namespace model {

void IProperty::read(io::IBinaryFileR& in) { name = in.readString(); }

void IProperty::write(io::IBinaryFileW& out) const {
    out.writeString(getClassName());
    out.writeString(name);
}

bool IProperty::sameIdentity(const IProperty& other) const {
    return name == other.name && std::strcmp(getClassName(), other.getClassName()) == 0;
}

void IAnimatedProperty::read(io::IBinaryFileR& in) {
    IProperty::read(in);
    argument = io::readUInt32(in);
}

void IAnimatedProperty::write(io::IBinaryFileW& out) const {
    IProperty::write(out);
    io::writeUInt32(out, argument);
}

bool IAnimatedProperty::equals(const Ref<IProperty>& other) const {
    return sameIdentity(*other) && argument == static_cast<const IAnimatedProperty&>(*other).argument;
}

template <class V>
void AnimatedValueProperty<V>::read(io::IBinaryFileR& in) {
    IAnimatedProperty::read(in);
    const std::uint32_t count = io::readUInt32(in);
    keys.clear();
    keys.resize(count);
    for (Key& key : keys) {
        key.time = io::readDouble(in);
        property_value::read(in, key.value);
    }
    // NaN times sort last, so the order stays well defined for any input.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return a.time < b.time || (!std::isnan(a.time) && std::isnan(b.time));
    });
}

template <class V>
void AnimatedValueProperty<V>::write(io::IBinaryFileW& out) const {
    IAnimatedProperty::write(out);
    io::writeUInt32(out, static_cast<std::uint32_t>(keys.size()));
    for (const Key& key : keys) {
        io::writeDouble(out, key.time);
        property_value::write(out, key.value);
    }
}

template <class V>
bool AnimatedValueProperty<V>::equals(const Ref<IProperty>& other) const {
    if (!IAnimatedProperty::equals(other))
        return false;
    const auto& otherKeys = static_cast<const AnimatedValueProperty&>(*other).keys;
    if (keys.size() != otherKeys.size())
        return false;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!(std::fabs(otherKeys[i].time - keys[i].time) <= 1e-5) ||
            !property_value::nearlyEqual(keys[i].value, otherKeys[i].value))
            return false;
    }
    return true;
}

template <class V>
std::string AnimatedValueProperty<V>::toString() const {
    std::string result = name + " = animation(" + property_value::text(argument);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        result += i == 0 ? ", " : ",";
        result += property_value::text(keys[i].time);
        result += ',';
        result += property_value::text(keys[i].value);
    }
    result += ");";
    return result;
}

template class AnimatedValueProperty<float>;
template class AnimatedValueProperty<osg::Vec2f>;
template class AnimatedValueProperty<osg::Vec3f>;
template class AnimatedValueProperty<osg::Vec4f>;

std::string ArgumentProperty::toString() const {
    return name + " = argument(" + property_value::text(argument) + ");";
}

void initCreated(FloatProperty& property, const char* name, float value) {
    property.name = name ? name : "";
    property.value = value;
}

void initCreated(UIntProperty& property, const char* name, std::uint32_t value) {
    property.name = name ? name : "";
    property.value = value;
}

void initCreated(Vec3fProperty& property, const char* name) { initCreated(property, name, 0.0f, 0.0f, 0.0f); }

void initCreated(Vec3fProperty& property, const char* name, float x, float y, float z) {
    property.name = name ? name : "";
    property.value.set(x, y, z);
}

void initCreated(StringProperty& property, const char* name, const char* value) {
    property.name = name ? name : "";
    property.value = value ? value : "";
}

}  // namespace model
