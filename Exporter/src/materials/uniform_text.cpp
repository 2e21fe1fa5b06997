#include "materials/uniform_text.h"

void appendUniformText(std::string& out, const std::string& text) {
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    if (last == std::string::npos)
        return;
    out += text;
    // The new line ends a trailing comment before the separator.
    out += '\n';
    if (text[last] != ',' && text[last] != ';')
        out += ';';
}
