// Export error entries without their reporting source position: an entry ending "\tFile: <file>:<line>." loses
// that ending; any other entry is kept whole so a comparison shows it.
#pragma once

#include <cctype>
#include <string>
#include <vector>

#include "errors/export_errors.h"

inline std::string withoutSourcePosition(const std::string& entry) {
    const std::size_t start = entry.rfind("\tFile: ");
    const std::size_t colon = entry.rfind(':');
    if (start == std::string::npos || colon < start || entry.back() != '.' || colon + 2 >= entry.size())
        return entry;
    for (std::size_t i = colon + 1; i + 1 < entry.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(entry[i])))
            return entry;
    }
    return entry.substr(0, start);
}

inline std::vector<std::string> exportErrorsWithoutPositions() {
    std::vector<std::string> result;
    for (const std::string& entry : exportErrorList())
        result.push_back(withoutSourcePosition(entry));
    return result;
}
