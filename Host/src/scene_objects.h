// An entry of a scene file's "objects" list: a mesh, shape, helper or light, a derived object over an earlier
// object with a stack of earlier modifiers, or a Skin modifier. The scene owns each. A Skin modifier names nodes,
// so its bones and weights are read once the node tree is.
#pragma once

#include "host/scene.h"
#include "host/skin.h"
#include "scene_ids.h"

namespace uvkhost {

// The new object, or null when it is a Skin modifier whose bones and weights wait for read_skin.
hoststub::SkinModifier* read_object(Json v, const JsonPath& path, SceneIds& ids, hoststub::Scene& scene);
void read_skin(hoststub::SkinModifier& skin, Json v, const JsonPath& path, const SceneIds& ids);

}  // namespace uvkhost
