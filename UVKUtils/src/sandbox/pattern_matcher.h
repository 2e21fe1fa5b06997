// Lua 5.1.5's pattern matching (lstrlib.c) as this system's own: for every subject and pattern the same matches,
// captures and errors, raised with luaL_error as the library raises them, and the pattern read up to its first NUL
// as the library reads it. Two things differ, for what would otherwise run beyond any bound:
//  - the matcher's nesting (each optional or repeated item, each capture, whose rest it tries before it returns)
//    stops at kMostNesting levels with "pattern too complex", as later Lua versions do, so no pattern exhausts the
//    C stack;
//  - every step is counted on a WorkMeter: an attempt at a position and each item tried, each character tested
//    against an item (kPatternStepsPerUnit); each byte of a set, of a balance and of the check for special
//    characters read (kPatternBytesPerUnit); each byte a back-reference or a plain search compares or scans
//    (kCopiedBytesPerUnit).
// Character classes (%a, %d, ...) are those of the "C" locale whatever locale the process runs under, so what a
// pattern matches never depends on the machine. Read-only on the strings; captures point into the subject.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kxvfs/lua/kx_lua.h"
#include "work_meter.h"

namespace lu::sandbox {

inline constexpr int kMostCaptures = 32;
inline constexpr int kMostNesting = 200;

class PatternMatcher {
public:
    // The subject must end with a NUL past `length` bytes, as every Lua string does.
    PatternMatcher(lua_State* L, const char* subject, std::size_t length, WorkMeter& meter)
        : L_(L), subject_(subject), end_(subject + length), meter_(meter) {}

    // One attempt of `pattern` at `at`: the end of the match, or null. An attempt starts without captures; those of
    // the last successful one stay for the push functions.
    const char* match(const char* at, const char* pattern) {
        level_ = 0;
        nestingLeft_ = kMostNesting;
        return matchItems(at, pattern);
    }

    const char* subject() const { return subject_; }
    const char* end() const { return end_; }

    // Pushes capture `i`, or the whole match from `start` to `stop` when the pattern has no capture and `i` is 0.
    void pushCapture(int i, const char* start, const char* stop);
    // Pushes every capture, or the whole match when there is none and `start` is given; answers how many.
    int pushCaptures(const char* start, const char* stop);

private:
    const char* matchItems(const char* s, const char* p);
    const char* classEnd(const char* p);
    bool matchSet(int c, const char* set, const char* setEnd);
    bool singleMatch(int c, const char* p, const char* itemEnd);
    const char* matchBalance(const char* s, const char* p);
    const char* maxExpand(const char* s, const char* p, const char* itemEnd);
    const char* minExpand(const char* s, const char* p, const char* itemEnd);
    const char* startCapture(const char* s, const char* p, std::ptrdiff_t what);
    const char* endCapture(const char* s, const char* p);
    const char* matchBackReference(const char* s, int digit);
    int captureToClose();
    int checkedCapture(int digit);

    struct Capture {
        const char* init;
        std::ptrdiff_t length;
    };

    lua_State* L_;
    const char* subject_;
    const char* end_;
    WorkMeter& meter_;
    int level_ = 0;
    int nestingLeft_ = kMostNesting;
    Capture captures_[kMostCaptures];
};

// A plain search (lmemfind): where `needle` first lies in `haystack`, or null.
const char* findPlain(const char* haystack, std::size_t haystackLength, const char* needle, std::size_t needleLength,
                      WorkMeter& meter);

// Whether the pattern holds a special character ("^$*+?.([%-") before its first NUL.
bool hasSpecials(const char* pattern, WorkMeter& meter);

}  // namespace lu::sandbox
