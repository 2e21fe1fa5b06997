/*
 * Resolves a uniform field by looking its first value up in a fixed word table. The row's source
 * picks one of three readers. Shader parameters come through a sub-anim path, with a fallback to
 * the material or its shader. Map amounts come through the Maps sub-anim or the "maps" parameter
 * block. UV offsets come from makeUvOffsetProperty. handle adds the result to the target list; a
 * null result from any reader becomes an exception.
 */
#include "materials/max_handler.h"

#include <array>

#include "class_registry.h"
#include "helpers/argument_properties.h"
#include "helpers/scene_lookups.h"
#include "kx/exception.h"
#include "kx/utf8.h"
#include "materials/standard_material.h"
#include "materials/uv_offset_property.h"
#include "properties.h"

namespace {

// Which of the three readers a table row uses.
enum class Source { Parameter, MapAmount, UvOffset };
// The value also decides the property type: specular level and glossiness are floats, the other
// three are colours.
enum ShaderValue { kAmbient, kDiffuse, kSpecularLevel, kGlossiness, kSelfIllumination };

struct HandlerWord {
    const char* word;
    Source source;
    // Parameter: the label under "Shader Basic Parameters" -> "Parameters"; MapAmount: the map's name.
    const MCHAR* label;
    // Parameter: which ShaderValue; MapAmount: the entry of the "mapAmounts" table; UvOffset: the layer of the
    // "Diffuse Color" slot.
    int index;
};

// findWord scans in order and stops at the first exact, case-sensitive match, so a word listed
// twice would only ever reach its first row.
const std::array<HandlerWord, 19> kHandlerWords = {{
    {"AMBIENT_COLOR", Source::Parameter, u"Ambient Color", kAmbient},
    {"DIFFUSE_COLOR", Source::Parameter, u"Diffuse Color", kDiffuse},
    {"SPECULAR_LEVEL", Source::Parameter, u"Specular Level", kSpecularLevel},
    {"GLOSSINESS", Source::Parameter, u"Glossiness", kGlossiness},
    {"SELF_ILLUMINATION_COLOR", Source::Parameter, u"Self-Illum Color", kSelfIllumination},
    {"DIFFUSE_COLOR_AMOUNT", Source::MapAmount, u"Diffuse Color", 1},
    {"SPECULAR_COLOR_AMOUNT", Source::MapAmount, u"Specular Color", 2},
    {"SPECULAR_LEVEL_AMOUNT", Source::MapAmount, u"Specular Level", 3},
    {"GLOSSINESS_AMOUNT", Source::MapAmount, u"Glossiness", 4},
    {"SELF_ILLUMINATION_AMOUNT", Source::MapAmount, u"Self-Illumination", 5},
    {"OPACITY_AMOUNT", Source::MapAmount, u"Opacity", 6},
    {"FILTER_COLOR_AMOUMT", Source::MapAmount, u"Filter Color", 7},
    {"BUMP_AMOUNT", Source::MapAmount, u"Bump", 8},
    {"REFLECTION_AMOUNT", Source::MapAmount, u"Reflection", 9},
    {"REFRACTION_AMOUNT", Source::MapAmount, u"Refraction", 10},
    {"DISPLACEMENT_AMOUNT", Source::MapAmount, u"Displacement", 11},
    {"DECAL_UV_OFFSET", Source::UvOffset, nullptr, 1},
    {"DIFFUSE_UV_OFFSET", Source::UvOffset, nullptr, 0},
    {"AMBIENT_OCCLUSION_UV_OFFSET", Source::UvOffset, nullptr, 2},
}};

// Specular level and glossiness under the minimum, negative ones included, are written as the floor.
constexpr float kHighlightMinimum = 1e-6f;
// Example: a glossiness of 0 or -5 is written as 0.0001, while 2e-6 stays as it is.
constexpr float kHighlightFloor = 0.0001f;

const HandlerWord* findWord(const std::string& word) {
    for (const HandlerWord& row : kHandlerWords) {
        if (word == row.word)
            return &row;
    }
    return nullptr;
}

template <class P>
model::Ref<model::IProperty> staticProperty(const std::string& name, const typename P::Value& value) {
    // The registry may return null; the name and value are then left unset and the null goes back
    // to handle, which reports it as a failure.
    model::Ref<P> property = model::ClassRegistry::instance().create<P>();
    if (property) {
        property->name = name;
        property->value = value;
    }
    return property;
}

model::Ref<model::IProperty> vec3Property(const std::string& name, const Color& c) {
    return staticProperty<model::Vec3fProperty>(name, osg::Vec3f(c.r, c.g, c.b));
}

model::Ref<model::IProperty> parameterProperty(Mtl* material, const std::string& name, const HandlerWord& row) {
    Animatable* parameter =
        utils::findSubAnimByPath(material, {u"Shader Basic Parameters", u"Parameters", row.label});
    if (!parameter)
        throw kx::ExtException("Can't get parameter Shader Basic Parameters->" + wide_to_utf8(row.label) + ".",
                               __FILE__, __LINE__);
    // Only specular level and glossiness are floats, so the controller class asked for and the
    // animated property made both follow from the index.
    const bool colour = row.index != kSpecularLevel && row.index != kGlossiness;
    model::Ref<model::IProperty> property;
    // An argument controller on the parameter takes precedence over the current value.
    if (IKivrel* controller =
            utils::getArgumentController(parameter, colour ? KIVREL_POINT3_CLASS_ID : KIVREL_FLOAT_CLASS_ID)) {
        if (colour)
            utils::makeAnimatedVec3Property(property, name, controller, material->GetName().c_str());
        else
            utils::makeAnimatedFloatProperty(property, name, controller, material->GetName().c_str());
        return property;
    }
    // Ambient and diffuse are read from the material itself at time 0, so these two rows need no
    // shader.
    if (row.index == kAmbient)
        return vec3Property(name, material->GetAmbient(0, FALSE));
    if (row.index == kDiffuse)
        return vec3Property(name, material->GetDiffuse(0, FALSE));

    // Self-illumination, specular level and glossiness need a Standard material's shader; any
    // other class throws here.
    StdMat2* standard = asStandardMaterial(material);
    Shader* shader = standard ? standard->GetShader() : nullptr;
    if (!shader)
        throw kx::ExtException("Can't get shader from material '" + wide_to_utf8(material->GetName().c_str()) + "'.",
                               __FILE__, __LINE__);
    if (row.index == kSelfIllumination)
        return vec3Property(name, shader->GetSelfIllumClr(0, FALSE));
    // Both values are read at time 0 before the floor is applied.
    float value = row.index == kSpecularLevel ? shader->GetSpecularLevel(0, FALSE) : shader->GetGlossiness(0, FALSE);
    if (value < kHighlightMinimum)
        value = kHighlightFloor;
    return staticProperty<model::FloatProperty>(name, value);
}

model::Ref<model::IProperty> mapAmountProperty(Mtl* material, const std::string& name, const HandlerWord& row) {
    // The animated path is tried first: a "<label> Amount" controller under Maps, for example
    // "Bump Amount" for the Bump row.
    if (Animatable* maps = utils::findSubAnimByPath(material, {u"Maps"})) {
        const std::u16string amount = std::u16string(row.label) + u" Amount";
        if (IKivrel* controller =
                utils::getArgumentController(utils::findSubAnim(maps, amount.c_str()), KIVREL_FLOAT_CLASS_ID)) {
            model::Ref<model::IProperty> property;
            utils::makeAnimatedFloatProperty(property, name, controller, material->GetName().c_str());
            return property;
        }
    }
    // Otherwise the first block named "maps" whose "mapAmounts" parameter yields a value at table
    // index row.index and time 0 gives a static amount. Blocks are asked by the IDs 0 up to the
    // block count.
    for (int id = 0; id < material->NumParamBlocks(); ++id) {
        IParamBlock2* block = material->GetParamBlockByID(BlockID(id));
        if (!block || block->GetDesc()->int_name != u"maps")
            continue;
        for (int i = 0; i < block->NumParams(); ++i) {
            const ParamID parameter = block->IndextoID(i);
            const ParamDef* definition = block->GetDesc()->GetParamDef(parameter);
            float value = 0.0f;
            Interval valid;
            if (definition && definition->int_name == u"mapAmounts" &&
                block->GetValue(parameter, 0, value, valid, row.index))
                return staticProperty<model::FloatProperty>(name, value);
        }
    }
    // Null when neither path finds the amount; handle then throws.
    return {};
}

}  // namespace

// Only the type word is checked, so any field name is accepted.
bool MaxHandler::accepts(const std::string&, const std::string& typeWord) { return findWord(typeWord) != nullptr; }

void MaxHandler::handle(const std::string& name, const lu::ValueList& values) {
    const std::string materialName = wide_to_utf8(material_->GetName().c_str());
    // at(0) throws std::out_of_range when the field has no value at all.
    const HandlerWord* row = findWord(values.at(0));
    // A known word must stand alone; extra values are refused instead of ignored.
    if (row && values.size() > 1)
        throw kx::ExtException("Wrong arguments number in '" + values[0] + "'.", __FILE__, __LINE__);
    model::Ref<model::IProperty> property;
    if (row && row->source == Source::Parameter)
        property = parameterProperty(material_, name, *row);
    else if (row && row->source == Source::MapAmount)
        property = mapAmountProperty(material_, name, *row);
    else if (row)
        property = makeUvOffsetProperty(material_, name, std::uint32_t(row->index));
    // An unknown word leaves the property null and also ends here.
    if (!property)
        throw kx::ExtException("Can't set uniform '" + name + "' from material '" + materialName + "'.", __FILE__,
                               __LINE__);
    model::addProperty(target_, property);
}
