/*
 * Fills a spot light's projector texture from its map, and gives it an argument only when the map
 * filled the texture.
 */
#include "lights/light_texture.h"

#include "lights/light_user_properties.h"
#include "materials/map_textures.h"

void setLightTexture(const model::PropertyList& properties, GenLight* light, model::LightNode& node) {
    Texmap* map = light->GetProjector() ? light->GetProjMap() : nullptr;
    if (!map)
        return;
    fillTextureFromMap(map, node.texture);
    if (node.texture.isSet())
        node.texture.extra3 = lightTextureArgument(properties);
}
