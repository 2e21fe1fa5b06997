// What a light takes from its node's user-defined text: only static properties are read (the material
// attribute's text is not part of it); specular amount and softness replace the light's slots as given, the
// volume settings go through the light node's setters, which keep only values away from their defaults.
#pragma once

#include "host/node.h"
#include "nodes/light_node.h"
#include "property_list.h"

// The node's user property text parsed into static properties; parser errors throw kx::ExtException.
model::PropertyList parseLightUserProperties(INode* node);

// "specular_amount" and "softness", when given, replace those slots unchanged.
void applyLightUserProperties(const model::PropertyList& properties, model::LightNode& light);
// "volume_radius_factor", "volume_density_factor", "volume_near_distance" and "volume_light_type" ("LANDING",
// "NAV", "TAXI", "BANO"; any other text leaves the type unset).
void applyVolumeLightProperties(const model::PropertyList& properties, model::LightNode& light);
// The texture's argument: "skin_argument" when it is an unsigned property, else none (0xFFFFFFFF).
std::uint32_t lightTextureArgument(const model::PropertyList& properties);
