// Where an export writes: the given name as it stands, or else the scene file's folder and base name with
// ".uvk", lower-cased (an unsaved scene gives ".uvk", relative to the current folder). UTF-8, drive form.
#pragma once

#include <string>

#include "host/types.h"

std::string exportOutputPath(const MCHAR* name, const MSTR& sceneFilePath);
