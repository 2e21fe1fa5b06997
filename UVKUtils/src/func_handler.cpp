#include "func_handler.h"

#include <unordered_set>

namespace lu {

bool acceptsWord(const std::string& name, const std::string& typeWord, std::initializer_list<const char*> words) {
    if (isReservedName(name))
        return false;
    for (const char* word : words) {
        if (typeWord == word)
            return true;
    }
    return false;
}

bool isReservedName(const std::string& name) {
    static const std::unordered_set<std::string> reserved = {"TYPE", "SMOOTH_NORMALS", "NO_CONNECTOR",
                                                             "DAMAGE_ARGUMENT"};
    return reserved.count(name) != 0;
}

}  // namespace lu
