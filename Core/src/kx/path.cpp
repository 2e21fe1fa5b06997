#include "kx/path.h"

#include <boost/container/small_vector.hpp>

#include "kx/utf8.h"
#include "win32/text.h"

namespace kx::detail {
namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

std::uint32_t lower_case(std::uint32_t c) {
    if (c > 0xFFFF)
        return c;
    auto unit = static_cast<char16_t>(c);
    char16_t lowered = to_lower_char(unit);
    if (lowered == unit)
        lowered = towlower(unit);
    return lowered;
}

// Copies a segment character by character (bad bytes become '?'), lower-cased when asked.
void write_segment(const char* begin, const char* end, PathSink& out, bool lower) {
    const char* cursor = begin;
    while (cursor < end) {
        const char* start = cursor;
        std::uint32_t c = UTF8_getc(&cursor, static_cast<std::size_t>(end - cursor));
        if (c == 0) {  // a sequence cut by the segment's end
            c = '?';
            cursor = start + 1;
        }
        if (lower)
            c = lower_case(c);
        char encoded[4];
        char* write = encoded;
        utf8_encode(&write, c);
        out.append(encoded, static_cast<std::size_t>(write - encoded));
    }
}

}  // namespace

void normalize_path(std::string_view path, PathSink& out, bool lower) {
    std::size_t length = 0;
    while (length < path.size() && path[length] != '\0')
        ++length;
    if (length == 0)
        return;
    out.reserve(length);
    const char* p = path.data();
    const char* const end = p + length;

    if (is_separator(*p)) {
        out.append("/", 1);
        while (p < end && is_separator(*p))
            ++p;
    }
    // Where each kept segment began (before its separator), to cut it away again for "..".
    boost::container::small_vector<std::size_t, 32> starts;
    bool trailing_separator = false;
    while (p < end) {
        const char* segment = p;
        while (p < end && !is_separator(*p))
            ++p;
        std::string_view name(segment, static_cast<std::size_t>(p - segment));
        trailing_separator = p < end;
        while (p < end && is_separator(*p))
            ++p;

        if (name == ".")
            continue;
        if (name == ".." && !starts.empty()) {
            out.truncate(starts.back());
            starts.pop_back();
            continue;
        }
        // Right after the root, or with nothing written, a name needs no separator of its own.
        bool needs_separator = out.size() != 0 && !out.is_root();
        if (name == "..") {
            // Nothing left to go up from: kept for good, and a later ".." must not remove it.
            out.append(needs_separator ? "/.." : "..", needs_separator ? 3 : 2);
            continue;
        }
        starts.push_back(out.size());
        if (needs_separator)
            out.append("/", 1);
        write_segment(segment, segment + name.size(), out, lower);
    }
    if (trailing_separator && out.size() != 0 && !out.is_root())
        out.append("/", 1);
}

}  // namespace kx::detail
