#include "func_handler.h"

#include <unordered_set>

namespace lu {

bool isReservedName(const std::string& name) {
    static const std::unordered_set<std::string> reserved = {"TYPE", "SMOOTH_NORMALS", "NO_CONNECTOR",
                                                             "DAMAGE_ARGUMENT"};
    return reserved.count(name) != 0;
}

}  // namespace lu
