#include "pattern_matcher.h"

#include <array>
#include <cstring>

namespace lu::sandbox {
namespace {

constexpr char kEscape = '%';
constexpr const char* kSpecials = "^$*+?.([%-";
// A capture's length while it is open, and that of a position capture "()".
constexpr std::ptrdiff_t kUnfinished = -1;
constexpr std::ptrdiff_t kPosition = -2;

constexpr std::int64_t kStepTicks = ticksOf(kPatternStepsPerUnit);
constexpr std::int64_t kByteTicks = ticksOf(kPatternBytesPerUnit);
constexpr std::int64_t kComparedTicks = ticksOf(kCopiedBytesPerUnit);

int byteOf(char c) { return static_cast<unsigned char>(c); }

// The classes of the "C" locale.
enum ClassBits : std::uint16_t {
    kAlpha = 1 << 0,
    kControl = 1 << 1,
    kDigit = 1 << 2,
    kLower = 1 << 3,
    kPunctuation = 1 << 4,
    kSpace = 1 << 5,
    kUpper = 1 << 6,
    kHexDigit = 1 << 7,
};

constexpr std::array<std::uint16_t, 256> makeClasses() {
    std::array<std::uint16_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        std::uint16_t bits = 0;
        const bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z', digit = c >= '0' && c <= '9';
        if (lower)
            bits |= kLower | kAlpha;
        if (upper)
            bits |= kUpper | kAlpha;
        if (digit)
            bits |= kDigit | kHexDigit;
        if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
            bits |= kHexDigit;
        if (c < 32 || c == 127)
            bits |= kControl;
        if (c == ' ' || (c >= '\t' && c <= '\r'))
            bits |= kSpace;
        if (c > 32 && c < 127 && !lower && !upper && !digit)
            bits |= kPunctuation;
        classes[static_cast<std::size_t>(c)] = bits;
    }
    return classes;
}
constexpr std::array<std::uint16_t, 256> kClasses = makeClasses();

bool is(int c, std::uint16_t bits) { return (kClasses[static_cast<std::size_t>(c)] & bits) != 0; }

// match_class: whether `c` is of the class the letter `cl` names (its upper case the complement), or is `cl`
// itself when `cl` names none.
bool matchClass(int c, int cl) {
    bool result;
    switch (is(cl, kUpper) ? cl - 'A' + 'a' : cl) {
        case 'a': result = is(c, kAlpha); break;
        case 'c': result = is(c, kControl); break;
        case 'd': result = is(c, kDigit); break;
        case 'l': result = is(c, kLower); break;
        case 'p': result = is(c, kPunctuation); break;
        case 's': result = is(c, kSpace); break;
        case 'u': result = is(c, kUpper); break;
        case 'w': result = is(c, kAlpha | kDigit); break;
        case 'x': result = is(c, kHexDigit); break;
        case 'z': result = c == 0; break;
        default: return cl == c;
    }
    return is(cl, kLower) ? result : !result;
}

// The leading bytes of `a` and `b` that are equal, up to `length`: what comparing them reads up to the first
// difference.
std::size_t equalPrefix(const char* a, const char* b, std::size_t length) {
    std::size_t same = 0;
    for (; same + 8 <= length; same += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + same, 8);
        std::memcpy(&y, b + same, 8);
        if (x != y)
            break;
    }
    while (same < length && a[same] == b[same])
        ++same;
    return same;
}

// The bytes a comparison of `length` bytes that found `same` of them equal read.
std::int64_t comparedBytes(std::size_t same, std::size_t length) {
    return static_cast<std::int64_t>(same < length ? same + 1 : length);
}

}  // namespace

// One level of the matcher: the items from `p` on, matched from `s`, the rest of the pattern tried by a nested level
// wherever an item may match more than one way.
const char* PatternMatcher::matchItems(const char* s, const char* p) {
    if (nestingLeft_-- == 0)
        luaL_error(L_, "pattern too complex");
    const char* result = nullptr;
    for (;;) {
        meter_.add(kStepTicks);
        switch (*p) {
            case '(':
                result = p[1] == ')' ? startCapture(s, p + 2, kPosition) : startCapture(s, p + 1, kUnfinished);
                break;
            case ')':
                result = endCapture(s, p + 1);
                break;
            case '\0':
                result = s;
                break;
            case '$':
                if (p[1] != '\0')
                    goto item;
                result = s == end_ ? s : nullptr;
                break;
            case kEscape:
                if (p[1] == 'b') {
                    s = matchBalance(s, p + 2);
                    if (!s)
                        break;
                    p += 4;
                    continue;
                }
                if (p[1] == 'f') {
                    p += 2;
                    if (*p != '[')
                        luaL_error(L_, "missing " LUA_QL("[") " after " LUA_QL("%%f") " in pattern");
                    const char* setEnd = classEnd(p);
                    const int previous = s == subject_ ? 0 : byteOf(s[-1]);
                    if (matchSet(previous, p, setEnd - 1) || !matchSet(byteOf(*s), p, setEnd - 1))
                        break;
                    p = setEnd;
                    continue;
                }
                if (is(byteOf(p[1]), kDigit)) {
                    s = matchBackReference(s, byteOf(p[1]));
                    if (!s)
                        break;
                    p += 2;
                    continue;
                }
                goto item;
            default:
            item: {
                const char* itemEnd = classEnd(p);
                const bool matched = s < end_ && singleMatch(byteOf(*s), p, itemEnd);
                switch (*itemEnd) {
                    case '?':
                        if (matched && (result = matchItems(s + 1, itemEnd + 1)) != nullptr)
                            break;
                        p = itemEnd + 1;
                        continue;
                    case '*':
                        result = maxExpand(s, p, itemEnd);
                        break;
                    case '+':
                        result = matched ? maxExpand(s + 1, p, itemEnd) : nullptr;
                        break;
                    case '-':
                        result = minExpand(s, p, itemEnd);
                        break;
                    default:
                        if (!matched)
                            break;
                        ++s;
                        p = itemEnd;
                        continue;
                }
            }
        }
        break;
    }
    ++nestingLeft_;
    return result;
}

// Where the single-character item at `p` ends: after an escape and its letter, or after a set's closing bracket.
const char* PatternMatcher::classEnd(const char* p) {
    const char* const item = p;
    switch (*p++) {
        case kEscape:
            if (*p == '\0')
                luaL_error(L_, "malformed pattern (ends with " LUA_QL("%%") ")");
            return p + 1;
        case '[':
            if (*p == '^')
                ++p;
            do {
                if (*p == '\0')
                    luaL_error(L_, "malformed pattern (missing " LUA_QL("]") ")");
                if (*(p++) == kEscape && *p != '\0')
                    ++p;
            } while (*p != ']');
            meter_.add((p + 1 - item) * kByteTicks);
            return p + 1;
        default:
            return p;
    }
}

// matchbracketclass: whether `c` is in the set from its '[' at `set` to its ']' at `setEnd`; the bytes read up to
// the answer are counted.
bool PatternMatcher::matchSet(int c, const char* set, const char* setEnd) {
    const char* p = set;
    bool in = true;
    if (p[1] == '^') {
        in = false;
        ++p;
    }
    bool found = false;
    while (++p < setEnd) {
        if (*p == kEscape) {
            ++p;
            if (matchClass(c, byteOf(*p))) {
                found = true;
                break;
            }
        } else if (p[1] == '-' && p + 2 < setEnd) {
            p += 2;
            if (byteOf(p[-2]) <= c && c <= byteOf(*p)) {
                found = true;
                break;
            }
        } else if (byteOf(*p) == c) {
            found = true;
            break;
        }
    }
    meter_.add((p - set) * kByteTicks);
    return found == in;
}

bool PatternMatcher::singleMatch(int c, const char* p, const char* itemEnd) {
    switch (*p) {
        case '.': return true;
        case kEscape: return matchClass(c, byteOf(p[1]));
        case '[': return matchSet(c, p, itemEnd - 1);
        default: return byteOf(*p) == c;
    }
}

// %bxy: from an x at `s`, the end of the balanced run that closes it with a y.
const char* PatternMatcher::matchBalance(const char* s, const char* p) {
    if (p[0] == '\0' || p[1] == '\0')
        luaL_error(L_, "unbalanced pattern");
    if (*s != *p)
        return nullptr;
    const char open = p[0], close = p[1];
    const char* const start = s;
    int depth = 1;
    while (++s < end_) {
        if (*s == close) {
            if (--depth == 0) {
                meter_.add((s + 1 - start) * kByteTicks);
                return s + 1;
            }
        } else if (*s == open) {
            ++depth;
        }
    }
    meter_.add((s - start) * kByteTicks);
    return nullptr;
}

// The most repetitions of the item first, then one fewer at a time. The characters tested are counted once they are:
// no more than the subject holds, each but a set's (whose bytes are counted as they are read) a step of its own.
const char* PatternMatcher::maxExpand(const char* s, const char* p, const char* itemEnd) {
    std::ptrdiff_t count = 0;
    while (s + count < end_ && singleMatch(byteOf(s[count]), p, itemEnd))
        ++count;
    meter_.add((count + 1) * kStepTicks);
    for (; count >= 0; --count) {
        if (const char* result = matchItems(s + count, itemEnd + 1))
            return result;
    }
    return nullptr;
}

// The fewest repetitions of the item first, then one more at a time.
const char* PatternMatcher::minExpand(const char* s, const char* p, const char* itemEnd) {
    for (;;) {
        if (const char* result = matchItems(s, itemEnd + 1))
            return result;
        meter_.add(kStepTicks);
        if (s < end_ && singleMatch(byteOf(*s), p, itemEnd))
            ++s;
        else
            return nullptr;
    }
}

const char* PatternMatcher::startCapture(const char* s, const char* p, std::ptrdiff_t what) {
    if (level_ >= kMostCaptures)
        luaL_error(L_, "too many captures");
    captures_[level_] = {s, what};
    ++level_;
    const char* result = matchItems(s, p);
    if (!result)
        --level_;
    return result;
}

const char* PatternMatcher::endCapture(const char* s, const char* p) {
    const int open = captureToClose();
    captures_[open].length = s - captures_[open].init;
    const char* result = matchItems(s, p);
    if (!result)
        captures_[open].length = kUnfinished;
    return result;
}

// %1-%9: the text capture `digit` holds, again at `s`. A position capture's length, read as a size, never fits.
const char* PatternMatcher::matchBackReference(const char* s, int digit) {
    const Capture& capture = captures_[checkedCapture(digit)];
    const auto length = static_cast<std::size_t>(capture.length);
    if (static_cast<std::size_t>(end_ - s) < length)
        return nullptr;
    const std::size_t same = equalPrefix(capture.init, s, length);
    meter_.add(comparedBytes(same, length) * kComparedTicks);
    return same == length ? s + length : nullptr;
}

int PatternMatcher::captureToClose() {
    for (int level = level_ - 1; level >= 0; --level) {
        if (captures_[level].length == kUnfinished)
            return level;
    }
    return luaL_error(L_, "invalid pattern capture");
}

int PatternMatcher::checkedCapture(int digit) {
    const int index = digit - '1';
    if (index < 0 || index >= level_ || captures_[index].length == kUnfinished)
        return luaL_error(L_, "invalid capture index");
    return index;
}

void PatternMatcher::pushCapture(int i, const char* start, const char* stop) {
    if (i >= level_) {
        if (i != 0)
            luaL_error(L_, "invalid capture index");
        lua_pushlstring(L_, start, static_cast<std::size_t>(stop - start));
        return;
    }
    const Capture& capture = captures_[i];
    if (capture.length == kUnfinished)
        luaL_error(L_, "unfinished capture");
    if (capture.length == kPosition)
        lua_pushinteger(L_, capture.init - subject_ + 1);
    else
        lua_pushlstring(L_, capture.init, static_cast<std::size_t>(capture.length));
}

int PatternMatcher::pushCaptures(const char* start, const char* stop) {
    const int count = level_ == 0 && start ? 1 : level_;
    luaL_checkstack(L_, count, "too many captures");
    for (int i = 0; i < count; ++i)
        pushCapture(i, start, stop);
    return count;
}

const char* findPlain(const char* haystack, std::size_t haystackLength, const char* needle, std::size_t needleLength,
                      WorkMeter& meter) {
    if (needleLength == 0)
        return haystack;
    if (needleLength > haystackLength)
        return nullptr;
    // The first byte is found by memchr, the rest compared, each candidate a step; none starts past the last place
    // the needle fits. Counted a candidate at a time, the bytes scanned to it with it.
    const std::size_t rest = needleLength - 1;
    std::size_t left = haystackLength - rest;
    while (left > 0) {
        const auto* found = static_cast<const char*>(std::memchr(haystack, needle[0], left));
        if (!found) {
            meter.add(static_cast<std::int64_t>(left) * kComparedTicks);
            return nullptr;
        }
        const std::size_t same = equalPrefix(found + 1, needle + 1, rest);
        const std::size_t scanned = static_cast<std::size_t>(found + 1 - haystack);
        meter.add(kStepTicks + static_cast<std::int64_t>(scanned + comparedBytes(same, rest)) * kComparedTicks);
        if (same == rest)
            return found;
        left -= scanned;
        haystack = found + 1;
    }
    return nullptr;
}

bool hasSpecials(const char* pattern, WorkMeter& meter) {
    const std::size_t plain = std::strcspn(pattern, kSpecials);
    meter.add(static_cast<std::int64_t>(plain + 1) * kByteTicks);
    return pattern[plain] != '\0';
}

}  // namespace lu::sandbox
