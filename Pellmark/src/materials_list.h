// The material library: the descriptions that "materials.lua" in the host's plug-in configuration folder defines,
// read once into a process-wide list in the order the script's table delivers them. A load that fails shows its
// error in a message box titled "Error" and is not repeated while the library stays loaded; a load that finds no
// material is repeated at the next use. Host user-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "material_desc.h"

// The list, loaded first when it is empty and no load has failed.
const std::vector<MaterialDesc>& getMaterialsList();
// The first description with exactly this name, loading first like getMaterialsList; null when there is none.
const MaterialDesc* findMaterial(const std::string& name);
// Appends the descriptions of the script at `path` (UTF-8) to the list; false, after the message box, on the
// first error (what was appended before it stays).
bool loadMaterialsList(const std::string& path);
// "default" for the names that older scenes used for it, otherwise the name itself.
std::string mapLegacyMaterialName(const std::string& name);
// Forgets the list and a failed load, so that the next use loads again.
void clearMaterialsList();
