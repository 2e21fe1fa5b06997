// What a scene file gives of materials and maps besides their names and sub-materials: a map entry of the "maps"
// list; the Standard material's colours, highlights and two-sided switch; and, for any material or map, its
// sub-texmap slots, parameter blocks and custom attributes.
#pragma once

#include "host/mtl.h"
#include "host/scene.h"
#include "scene_controllers.h"
#include "scene_ids.h"

namespace uvkhost {

void read_map(Json v, const JsonPath& path, SceneIds& ids, EvaluationCounts& counts, hoststub::Scene& scene);
// "subTexmaps", "paramBlocks" and "custAttribs"; a controller or attribute held is a use of the scene's.
void read_mtl_base(const Fields& f, MtlBase& m, const SceneIds& ids, EvaluationCounts& counts);
// "twoSided", "ambient", "diffuse", "specularLevel", "glossiness" and "selfIllum": a fault on other materials.
void read_standard(const Fields& f, Mtl& m);

}  // namespace uvkhost
