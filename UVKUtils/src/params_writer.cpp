#include "params_writer.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "kx/format.h"

namespace {

constexpr std::array<std::string_view, 21> kLuaKeywords = {
    "and",   "break", "do",  "else", "elseif", "end",    "false", "for",  "function", "if",   "in",
    "local", "nil",   "not", "or",   "repeat", "return", "then",  "true", "until",    "while"};

bool isIdentifier(std::string_view name) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.empty() || !letter(name[0]))
        return false;
    if (!std::all_of(name.begin(), name.end(), [&](char c) { return letter(c) || digit(c); }))
        return false;
    return std::find(kLuaKeywords.begin(), kLuaKeywords.end(), name) == kLuaKeywords.end();
}

// Lua's quoted form: backslash, quote and control bytes escaped (three digits, so a digit after one stays text).
std::string quoted(std::string_view text) {
    std::string result = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            result += '\\';
            result += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            char escape[5];
            kx_snprintf(escape, sizeof escape, "\\%03u", static_cast<unsigned>(byte));
            result += escape;
        } else {
            result += c;
        }
    }
    result += '"';
    return result;
}

std::string keyText(const std::string& name) { return isIdentifier(name) ? name : "[" + quoted(name) + "]"; }

}  // namespace

void writeParams(const model::PropertyList& properties, const lu::NamedArrays& arrays, std::string& out) {
    for (const model::Ref<model::IProperty>& property : properties) {
        // The text begins with the bare name.
        const std::string text = property->toString();
        out += "\r\n";
        out += keyText(property->name);
        out += text.substr(std::min(property->name.size(), text.size()));
    }

    std::vector<const lu::NamedArrays::value_type*> sorted;
    for (const auto& entry : arrays)
        sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
    for (const auto* entry : sorted) {
        out += "\r\n";
        out += keyText(entry->first);
        out += " = array(";
        for (float value : entry->second) {
            char number[400];
            kx_snprintf(number, sizeof number, "%f,", static_cast<double>(value));
            out += number;
        }
        if (out.back() == ',')
            out.pop_back();
        out += ");";
    }
}
