// The script value a command-line ARG stands for: an integer when it reads as one, `undefined`, else the first node
// of that name (tree order), else the first material of that name, else a string. A string that a function takes
// as a node or a material names none of the scene, and says so. The value belongs to the script heap.
#pragma once

#include <string>

#include "host/scene.h"
#include "host/script_value.h"

namespace uvkhost {

Value* argument(const std::string& text, const hoststub::Scene& scene);

}  // namespace uvkhost
