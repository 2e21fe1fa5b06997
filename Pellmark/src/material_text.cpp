#include "material_text.h"

namespace {

void appendQuoted(std::string& text, const std::string& value) {
    text += '"';
    for (char c : value) {
        switch (c) {
        case '"':
            text += "\\\"";
            break;
        case '\\':
            text += "\\\\";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\0':
            text += "\\000";
            break;
        default:
            text += c;
        }
    }
    text += '"';
}

}  // namespace

std::string tableToUniformText(LuaStateGuard& guard) {
    std::string text;
    for (const std::string& key : guard.stringKeys()) {
        guard.getKey(key);
        std::string value;
        if (!guard.readString(value))
            continue;
        text += key;
        text += '=';
        text += value;
        if (value.empty() || (value.back() != ',' && value.back() != ';'))
            text += ';';
        text += "\r\n";
    }
    return text;
}

std::string tableToUserDefinesText(LuaStateGuard& guard) {
    std::string text;
    for (const std::string& key : guard.stringKeys()) {
        guard.getKey(key);
        std::string value;
        if (!guard.readString(value))
            continue;
        text += key;
        text += " = ";
        appendQuoted(text, value);
        text += ';';
    }
    return text;
}
