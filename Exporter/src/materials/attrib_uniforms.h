// The uniforms of a material described by the material attribute.
#pragma once

#include <string>

#include "host/mtl.h"
#include "material.h"

// Parses the default and texture uniform texts into the material's uniforms (static, animated and Standard-material
// values), then the user's uniform text: a user uniform replaces the uniform of the same name in place; the names
// that match none are reported together to the export error list, and the accepted replacements stay. Parser and
// handler exceptions pass through.
void setupUniforms(Mtl* host, model::PropertiesSet& material, const std::string& defaultText,
                   const std::string& textureText, const std::string& userText);
