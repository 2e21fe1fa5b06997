#include "properties_handler.h"

#include <osg/Vec2f>
#include <osg/Vec3f>
#include <osg/Vec4f>

#include "class_registry.h"
#include "kx/exception.h"
#include "properties.h"
#include "value_text.h"

namespace lu {
namespace {

constexpr std::initializer_list<const char*> kWords = {"float", "uint", "string", "vec2", "vec3", "vec4"};

template <class P>
void add(model::PropertyList& target, const std::string& name, const typename P::Value& value) {
    model::Ref<P> property = model::ClassRegistry::instance().create<P>();
    if (!property)
        return;
    property->name = name;
    property->value = value;
    model::addProperty(target, property);
}

}  // namespace

template <class Vec>
Vec readVector(const ValueList& values, std::size_t tag, std::size_t count, const char* word) {
    if (count != static_cast<std::size_t>(Vec::num_components) + 1)
        throw kx::ExtException(std::string("Wrong arguments number in '") + word + "'.", __FILE__, __LINE__);
    Vec result;
    for (int c = 0; c < Vec::num_components; ++c)
        result[c] = readFloat(values[tag + 1 + c]);
    return result;
}

template osg::Vec2f readVector<osg::Vec2f>(const ValueList&, std::size_t, std::size_t, const char*);
template osg::Vec3f readVector<osg::Vec3f>(const ValueList&, std::size_t, std::size_t, const char*);
template osg::Vec4f readVector<osg::Vec4f>(const ValueList&, std::size_t, std::size_t, const char*);

bool PropertiesHandler::accepts(const std::string& name, const std::string& typeWord) {
    return acceptsWord(name, typeWord, kWords);
}

void PropertiesHandler::handle(const std::string& name, const ValueList& values) {
    const std::string& word = values[0];
    const std::size_t n = values.size();
    if (word == "float") {
        add<model::FloatProperty>(target_, name, readFloat(values[1]));
    } else if (word == "uint") {
        if (n != 2)
            throw kx::ExtException("Wrong arguments number in 'uint'.", __FILE__, __LINE__);
        add<model::UIntProperty>(target_, name, readUInt(values[1]));
    } else if (word == "string") {
        add<model::StringProperty>(target_, name, values[1]);
    } else if (word == "vec2") {
        add<model::Vec2fProperty>(target_, name, readVector<osg::Vec2f>(values, 0, n, "vec2"));
    } else if (word == "vec3") {
        add<model::Vec3fProperty>(target_, name, readVector<osg::Vec3f>(values, 0, n, "vec3"));
    } else if (word == "vec4") {
        add<model::Vec4fProperty>(target_, name, readVector<osg::Vec4f>(values, 0, n, "vec4"));
    }
}

}  // namespace lu
