#include "format_work.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "number_text.h"
#include "planned_strings.h"
#include "work_rates.h"

namespace lu::sandbox {
namespace {

// The flags scanformat skips (FLAGS); as many as the array holds with its zero are refused.
constexpr char kFlags[] = "-+ #0";
// The buffer sprintf writes a directive into (MAX_ITEM): no number directive writes more.
constexpr std::size_t kItemBytes = 512;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

struct Directive {
    NumberConversion conversion;
    // Just past the directive's letter.
    std::size_t end = 0;
};

// scanformat from just after the '%', reading the format as a C string as the library does; nothing where it
// raises. Every Lua string ends with a zero, so `format[size]` may be read.
std::optional<Directive> scan(const char* format, std::size_t at) {
    std::size_t p = at;
    while (format[p] != '\0' && std::strchr(kFlags, format[p]))
        ++p;
    if (p - at >= sizeof kFlags)
        return std::nullopt;
    Directive d;
    for (int digits = 0; digits < 2 && isDigit(format[p]); ++digits)
        d.conversion.width = d.conversion.width * 10 + (format[p++] - '0');
    if (format[p] == '.') {
        ++p;
        d.conversion.precision = 0;
        for (int digits = 0; digits < 2 && isDigit(format[p]); ++digits)
            d.conversion.precision = d.conversion.precision * 10 + (format[p++] - '0');
    }
    if (isDigit(format[p]))
        return std::nullopt;
    d.conversion.conversion = format[p];
    d.end = p + 1;
    return d;
}

// addquoted's bytes for `size` bytes read: the quotes, two for a quote, a backslash, a newline or a carriage
// return, four for a zero.
std::size_t quotedBytes(const char* bytes, std::size_t size) {
    std::size_t written = 2;
    for (std::size_t i = 0; i < size; ++i) {
        switch (bytes[i]) {
            case '"':
            case '\\':
            case '\n':
            case '\r':
                written += 2;
                break;
            case '\0':
                written += 4;
                break;
            default:
                ++written;
        }
    }
    return written;
}

class Planner {
public:
    explicit Planner(lua_State* L) : L_(L), strings_(L) {}

    // Adds the directive's work and bytes; false where the library raises.
    bool add(const Directive& d, int argument) {
        plan.work += kUnitsPerDirective;
        const NumberConversion& c = d.conversion;
        const int type = lua_type(L_, argument);
        if (convertsNumber(c.conversion)) {
            if (type == LUA_TNUMBER) {
                const double value = lua_tonumber(L_, argument);
                plan.work += numberWriteWork(value, c);
                plan.written += std::min(numberTextBytes(value, c), kItemBytes);
                return true;
            }
            if (type != LUA_TSTRING)
                return false;
            // Read as a number by the library, maybe twice; its value is not known before.
            plan.work +=
                2 * static_cast<double>(lua_objlen(L_, argument)) / kConvertedBytesPerUnit + widestNumberWriteWork(c);
            plan.written += kItemBytes;
            return true;
        }
        if (c.conversion != 'q' && c.conversion != 's')
            return false;
        std::size_t size = 0;
        const char* bytes = textOf(argument, type, size);
        if (!bytes)
            return false;
        if (c.conversion == 'q') {
            const std::size_t quoted = quotedBytes(bytes, size);
            plan.work += static_cast<double>(size + quoted) / kAddedBytesPerUnit;
            plan.written += quoted;
        } else if (c.precision < 0 && size >= 100) {
            plan.written += size;
        } else {
            const std::size_t shown = c.precision < 0 ? size : std::min(size, std::size_t(c.precision));
            plan.written += std::max(shown, std::size_t(c.width));
        }
        return true;
    }

    void addBytes(std::size_t bytes) {
        plan.work += static_cast<double>(bytes) / kAddedBytesPerUnit;
        plan.written += bytes;
    }

    FormatPlan plan;

private:
    // The bytes luaL_checklstring gives: a string's own, a number's text once it is made a string.
    const char* textOf(int argument, int type, std::size_t& size) {
        if (type == LUA_TSTRING)
            return lua_tolstring(L_, argument, &size);
        if (type != LUA_TNUMBER)
            return nullptr;
        number_ = numberString(lua_tonumber(L_, argument), strings_);
        plan.work += number_.work;
        size = number_.length;
        return number_.text;
    }

    lua_State* L_;
    interp::PlannedStrings strings_;
    NumberString number_;
};

}  // namespace

FormatPlan planFormat(lua_State* L, double limit) {
    Planner planner(L);
    // A number given as the format is read as its text; its making is charged with the arguments.
    char number[kNumberText + 1];
    std::size_t size = 0;
    const char* format = nullptr;
    if (lua_type(L, 1) == LUA_TSTRING) {
        format = lua_tolstring(L, 1, &size);
    } else if (lua_type(L, 1) == LUA_TNUMBER) {
        size = numberText(lua_tonumber(L, 1), number);
        number[size] = '\0';
        format = number;
    } else {
        return planner.plan;
    }
    const int top = lua_gettop(L);
    int argument = 1;
    for (std::size_t at = 0; at < size && planner.plan.work <= limit;) {
        const auto* percent = static_cast<const char*>(std::memchr(format + at, '%', size - at));
        const std::size_t literal = (percent ? std::size_t(percent - format) : size) - at;
        planner.addBytes(literal);
        at += literal;
        if (at == size)
            break;
        if (format[at + 1] == '%') {
            planner.addBytes(1);
            at += 2;
            continue;
        }
        const auto directive = scan(format, at + 1);
        if (++argument > top || !directive || !planner.add(*directive, argument))
            break;
        at = directive->end;
    }
    return planner.plan;
}

}  // namespace lu::sandbox
