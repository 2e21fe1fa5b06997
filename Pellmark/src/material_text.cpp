/*
 * Builds Lua source text from the string-keyed entries of a table: forEachText walks the keys and
 * hands each value that reads as a string to a formatter.
 */
#include "material_text.h"

namespace {

void appendQuoted(std::string& text, const std::string& value) {
    text += '"';
    for (char c : value) {
        switch (c) {
        case '"':
            // E.g. the value a"b\c is written as "a\"b\\c", and a zero byte becomes the decimal
            // escape \000.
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

// Calls `use`(key, value) for each string key whose value reads as a string, in traversal order.
template <class Use>
void forEachText(LuaStateGuard& guard, Use use) {
    for (const std::string& key : guard.stringKeys()) {
        guard.getKey(key);
        std::string value;
        if (guard.readString(value))
            use(key, value);
    }
}

}  // namespace

std::string tableToUniformText(LuaStateGuard& guard) {
    std::string text;
    forEachText(guard, [&](const std::string& key, const std::string& value) {
        text += key;
        text += '=';
        text += value;
        // E.g. color = "1,2" gives "color=1,2;", offset = "0.5," gives "offset=0.5,", and an empty
        // value gives "key=;".
        if (value.empty() || (value.back() != ',' && value.back() != ';'))
            text += ';';
        text += "\r\n";
    });
    return text;
}

std::string tableToUserDefinesText(LuaStateGuard& guard) {
    std::string text;
    forEachText(guard, [&](const std::string& key, const std::string& value) {
        text += key;
        // E.g. mode = "x" gives mode = "x"; with no line break before the next define.
        text += " = ";
        appendQuoted(text, value);
        text += ';';
    });
    return text;
}
