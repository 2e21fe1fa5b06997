/*
 * Reads a light's user property text into static properties and copies selected ones onto a light
 * node. Specular amount and softness are copied directly. The volume settings go through the
 * node's setters. The texture argument is read as an unsigned property.
 */
#include "lights/light_user_properties.h"

#include "kx/utf8.h"
#include "params_parser.h"
#include "properties.h"
#include "properties_handler.h"

model::PropertyList parseLightUserProperties(INode* node) {
    model::PropertyList properties;
    MSTR text;
    node->GetUserPropBuffer(text);
    lu::HandlerList handlers;
    // This is the only handler, so the parse adds nothing beyond static properties to the list.
    handlers.push_back(kx::Ptr<lu::FuncHandler>(new lu::PropertiesHandler(properties)));
    parseParams(wide_to_utf8(text.c_str()), handlers);
    return properties;
}

void applyLightUserProperties(const model::PropertyList& properties, model::LightNode& light) {
    if (model::Ref<model::IProperty> specular = model::findProperty(properties, "specular_amount"))
        light.specularAmount = specular;
    if (model::Ref<model::IProperty> softness = model::findProperty(properties, "softness"))
        light.softness = softness;
}

void applyVolumeLightProperties(const model::PropertyList& properties, model::LightNode& light) {
    if (model::Ref<model::IProperty> radius = model::findProperty(properties, "volume_radius_factor"))
        light.setRadiusFactor(radius);
    if (model::Ref<model::IProperty> density = model::findProperty(properties, "volume_density_factor"))
        light.setDensityFactor(density);
    if (model::Ref<model::IProperty> nearDistance = model::findProperty(properties, "volume_near_distance"))
        light.setNearDistance(nearDistance);
    // A name's index is the type value passed on, so "LANDING" gives 0 and "BANO" gives 3.
    static constexpr const char* kTypes[] = {"LANDING", "NAV", "TAXI", "BANO"};
    // The default "NONE" matches no entry, so the light type is left untouched.
    const std::string type = model::getString(properties, "volume_light_type", "NONE");
    for (std::uint32_t i = 0; i < std::size(kTypes); ++i) {
        if (type == kTypes[i])
            light.setLightType(i);
    }
}

std::uint32_t lightTextureArgument(const model::PropertyList& properties) {
    // Yields null when the property is missing or is not an unsigned property.
    const auto argument = model::getProperty<model::UIntProperty>(properties, "skin_argument");
    return argument ? argument->value : model::kNoArgument;
}
