// Property lists of nodes and materials: lookups by exact (case-sensitive) name, typed reads, replacement
// by name, an order-insensitive comparison, walks and the three writers. Entries are shared references and
// must never be empty. No locking: one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <osg/Vec2f>

#include "binary_file.h"
#include "kx/containers.h"
#include "properties.h"

namespace model {

using PropertyList = kx::vector<Ref<IProperty>>;

// The first property of that name, or empty.
Ref<IProperty> findProperty(const PropertyList& list, std::string_view name);

// The first property of that name when it is a T; empty when there is none or the first is of another class.
template <class T>
Ref<T> getProperty(const PropertyList& list, std::string_view name) {
    Ref<IProperty> found = findProperty(list, name);
    if constexpr (std::is_same_v<T, IProperty>)
        return found;
    else
        return Ref<T>(dynamic_cast<T*>(found.get()));
}

// True and out set when the first property of that name has exactly that class; else out is untouched.
bool tryGetFloat(const PropertyList& list, std::string_view name, float& out);
bool tryGetString(const PropertyList& list, std::string_view name, std::string& out);
bool tryGetVec2f(const PropertyList& list, std::string_view name, osg::Vec2f& out);

float getFloat(const PropertyList& list, std::string_view name, float defaultValue);
std::string getString(const PropertyList& list, std::string_view name, std::string_view defaultValue);
osg::Vec2f getVec2f(const PropertyList& list, std::string_view name, const osg::Vec2f& defaultValue);

// Replaces the first entry of the same name in place, else appends.
void addProperty(PropertyList& list, const Ref<IProperty>& property);

// Same length and every entry of a has an equal entry somewhere in b (entries of b may match several times).
bool equalProperties(const PropertyList& a, const PropertyList& b);

template <class F>
void forEachProperty(const PropertyList& list, F&& function) {
    for (const Ref<IProperty>& property : list)
        function(property);
}

// The argument of every animated property that has one, in list order, repeats included.
template <class F>
void forEachPropertyArgument(const PropertyList& list, F&& function) {
    for (const Ref<IProperty>& property : list) {
        if (auto* animated = dynamic_cast<const IAnimatedProperty*>(property.get());
            animated && animated->argument != kNoArgument)
            function(animated->argument);
    }
}

// u32 count, then the records in list order: all, the static or the animated ones.
void writeProperties(const PropertyList& list, io::IBinaryFileW& out);
void writeStaticProperties(const PropertyList& list, io::IBinaryFileW& out);
void writeAnimatedProperties(const PropertyList& list, io::IBinaryFileW& out);

}  // namespace model
