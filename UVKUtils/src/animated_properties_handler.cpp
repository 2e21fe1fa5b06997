#include "animated_properties_handler.h"

#include "animation/key_reduction.h"
#include "class_registry.h"
#include "kx/exception.h"
#include "properties.h"
#include "properties_handler.h"
#include "value_text.h"

namespace lu {
namespace {

constexpr std::initializer_list<const char*> kWords = {"argument",       "animation",      "animation_vec2",
                                                       "animation_vec3", "animation_vec4", "anim"};

constexpr float kArgumentKeysTolerance = 0.001f;
constexpr float kAnimKeysTolerance = 0.0001f;

[[noreturn]] void fail(const std::string& message) { throw kx::ExtException(message, __FILE__, __LINE__); }

template <class P>
void add(model::PropertyList& target, const std::string& name, std::uint32_t argument,
         const kx::vector<typename P::Key>& keys, float tolerance) {
    model::Ref<P> property = model::ClassRegistry::instance().create<P>();
    if (!property)
        return;
    property->name = name;
    property->argument = argument;
    sortAndReduceKeys(property->keys, keys, tolerance, true);
    model::addProperty(target, property);
}

void addArgument(model::PropertyList& target, const std::string& name, const ValueList& values) {
    if (values.size() != 2)
        fail("Wrong arguments number in 'argument'.");
    const int argument = readArgument(values[1]);
    if (argument < 0)
        fail("Invalid argument in property '" + name + "'.");
    model::Ref<model::ArgumentProperty> property = model::ClassRegistry::instance().create<model::ArgumentProperty>();
    if (!property)
        return;
    property->name = name;
    property->argument = static_cast<std::uint32_t>(argument);
    model::addProperty(target, property);
}

// Pairs (time, value) from `first` on; "animation" has the argument before them, "anim" none.
void addFloatAnimation(model::PropertyList& target, const std::string& name, const ValueList& values, bool bound) {
    const std::size_t n = values.size();
    const bool countOk = bound ? n >= 4 && n % 2 == 0 : n > 2 && n % 2 == 1;
    if (!countOk)
        fail("Wrong arguments number in 'animation'.");
    kx::vector<model::AnimatedFloatProperty::Key> keys;
    for (std::size_t i = bound ? 2 : 1; i < n - 1; i += 2)
        keys.push_back({readDouble(values[i]), readFloat(values[i + 1])});
    if (bound)
        add<model::AnimatedFloatProperty>(target, name, static_cast<std::uint32_t>(readArgument(values[1])), keys,
                                          kArgumentKeysTolerance);
    else
        add<model::AnimatedFloatProperty>(target, name, model::kNoArgument, keys, kAnimKeysTolerance);
}

// Groups (time, tag, components...) after the argument.
template <class P>
void addVectorAnimation(model::PropertyList& target, const std::string& name, const ValueList& values,
                        const std::string& word) {
    using Vec = typename P::Value;
    constexpr std::size_t g = Vec::num_components + 2;
    const std::size_t n = values.size();
    const std::string tag = word.substr(std::string("animation_").size());
    const bool countOk = n >= g + 2 && (g == 5 || n % 2 == 0);
    if (!countOk)
        fail("Wrong arguments number in '" + word + "'.");
    for (std::size_t p = 3; p < n; p += g) {
        if (values[p] != tag)
            fail("Invalid animation set in '" + word + "'.");
    }
    kx::vector<typename P::Key> keys;
    for (std::size_t i = 2; i < n - 1; i += g)
        keys.push_back({readDouble(values[i]), readVector<Vec>(values, i + 1, g - 1, tag.c_str())});
    const int argument = readArgument(values[1]);
    if (argument < 0)
        fail("Parameter '" + name + "' must be positive.");
    add<P>(target, name, static_cast<std::uint32_t>(argument), keys, kArgumentKeysTolerance);
}

}  // namespace

bool AnimatedPropertiesHandler::accepts(const std::string& name, const std::string& typeWord) {
    return acceptsWord(name, typeWord, kWords);
}

void AnimatedPropertiesHandler::handle(const std::string& name, const ValueList& values) {
    const std::string& word = values[0];
    if (word == "argument")
        addArgument(target_, name, values);
    else if (word == "animation")
        addFloatAnimation(target_, name, values, true);
    else if (word == "anim")
        addFloatAnimation(target_, name, values, false);
    else if (word == "animation_vec2")
        addVectorAnimation<model::AnimatedVec2fProperty>(target_, name, values, word);
    else if (word == "animation_vec3")
        addVectorAnimation<model::AnimatedVec3fProperty>(target_, name, values, word);
    else if (word == "animation_vec4")
        addVectorAnimation<model::AnimatedVec4fProperty>(target_, name, values, word);
}

}  // namespace lu
