#include "property_list.h"

#include "binary_io.h"

namespace model {

namespace {

template <class T, class V>
bool tryGet(const PropertyList& list, std::string_view name, V& out) {
    Ref<T> property = getProperty<T>(list, name);
    if (!property)
        return false;
    out = property->value;
    return true;
}

template <class Filter>
void writeFiltered(const PropertyList& list, io::IBinaryFileW& out, Filter keep) {
    std::uint32_t count = 0;
    for (const Ref<IProperty>& property : list)
        count += keep(*property) ? 1 : 0;
    io::writeUInt32(out, count);
    for (const Ref<IProperty>& property : list)
        if (keep(*property))
            property->write(out);
}

}  // namespace

Ref<IProperty> findProperty(const PropertyList& list, std::string_view name) {
    for (const Ref<IProperty>& property : list)
        if (property->name == name)
            return property;
    return {};
}

bool tryGetFloat(const PropertyList& list, std::string_view name, float& out) {
    return tryGet<FloatProperty>(list, name, out);
}

bool tryGetString(const PropertyList& list, std::string_view name, std::string& out) {
    return tryGet<StringProperty>(list, name, out);
}

bool tryGetVec2f(const PropertyList& list, std::string_view name, osg::Vec2f& out) {
    return tryGet<Vec2fProperty>(list, name, out);
}

float getFloat(const PropertyList& list, std::string_view name, float defaultValue) {
    float value = defaultValue;
    tryGetFloat(list, name, value);
    return value;
}

std::string getString(const PropertyList& list, std::string_view name, std::string_view defaultValue) {
    std::string value;
    if (!tryGetString(list, name, value))
        value = defaultValue;
    return value;
}

osg::Vec2f getVec2f(const PropertyList& list, std::string_view name, const osg::Vec2f& defaultValue) {
    osg::Vec2f value = defaultValue;
    tryGetVec2f(list, name, value);
    return value;
}

void addProperty(PropertyList& list, const Ref<IProperty>& property) {
    for (Ref<IProperty>& entry : list) {
        if (entry->name == property->name) {
            entry = property;
            return;
        }
    }
    list.push_back(property);
}

bool equalProperties(const PropertyList& a, const PropertyList& b) {
    if (a.size() != b.size())
        return false;
    for (const Ref<IProperty>& x : a) {
        bool matched = false;
        for (const Ref<IProperty>& y : b) {
            if (x->equals(y)) {
                matched = true;
                break;
            }
        }
        if (!matched)
            return false;
    }
    return true;
}

void writeProperties(const PropertyList& list, io::IBinaryFileW& out) {
    writeFiltered(list, out, [](const IProperty&) { return true; });
}

void writeStaticProperties(const PropertyList& list, io::IBinaryFileW& out) {
    writeFiltered(list, out, [](const IProperty& property) { return !property.isAnimated(); });
}

void writeAnimatedProperties(const PropertyList& list, io::IBinaryFileW& out) {
    writeFiltered(list, out, [](const IProperty& property) { return property.isAnimated(); });
}

}  // namespace model
