// The report of which texture uniforms of a description a host material's maps serve, as the rollout shows it.
// Host user-interface thread only.
#pragma once

#include <string>

#include "host/mtl.h"
#include "material_attrib.h"

// The used records' uniforms, then under an "UNUSED UNIFORMS" heading the others. A record is used when the
// material's first switched-on slot named like its `tex` (ASCII case ignored) holds a map that serves its channel.
std::string textureUniformsReport(const IMaterialDesc& desc, MtlBase& material);

// Shows the report for the scene material that carries `attrib`, or an error box when no scene material does.
void showTextureUniforms(HWND owner, MaterialAttrib* attrib);
