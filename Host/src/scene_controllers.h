// An entry of a scene file's "controllers" list: a host controller given by its kind, constant and keys, a
// position/rotation/scale controller made of earlier entries, or a plug-in object given by class, super class and
// saved data, restored as the host restores a saved scene (create by class, Load, then references).
#pragma once

#include "host/cust_attrib.h"
#include "host/plugin_manager.h"
#include "reference_holder.h"
#include "scene_ids.h"

namespace uvkhost {

// The new object, held by `holder` and defined in `ids`.
void read_controller(Json v, const JsonPath& path, SceneIds& ids, ReferenceHolder& holder,
                     const hoststub::PluginManager& classes);

// The custom attributes (plug-in objects) that the optional "custAttribs" id list names; null entries stay null.
std::vector<CustAttrib*> read_cust_attribs(const Fields& f, const SceneIds& ids);

}  // namespace uvkhost
