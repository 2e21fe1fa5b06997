// The projected texture of a spot light: the light's projector map when the projector is on, with the "skin_argument"
// user property as the texture's argument.
#pragma once

#include "host/light.h"
#include "nodes/light_node.h"
#include "property_list.h"

// Leaves the texture alone when the projector is off or has no map; a map that is no bitmap leaves it unset.
void setLightTexture(const model::PropertyList& properties, GenLight* light, model::LightNode& node);
