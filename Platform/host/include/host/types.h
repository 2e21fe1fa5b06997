// Basic host types: text, times, class identifiers, and the export attribute of the stand-in's own symbols.
// Host text is UTF-16, the same type as the Win32 stand-in's wide text, so saved chunks keep their byte layout.
#pragma once

#include <string>

#include "win32/types.h"

#define HOSTSTUB_API __attribute__((visibility("default")))

using MCHAR = WCHAR;
using MSTR = std::u16string;

// Host times are ticks: 4800 a second.
using TimeValue = int;
inline constexpr TimeValue TICKS_PER_SECOND = 4800;

using SClass_ID = ULONG;

class Class_ID {
public:
    constexpr Class_ID() = default;
    constexpr Class_ID(ULONG a, ULONG b) : a_(a), b_(b) {}

    constexpr ULONG PartA() const { return a_; }
    constexpr ULONG PartB() const { return b_; }

    friend constexpr bool operator==(const Class_ID&, const Class_ID&) = default;
    friend constexpr bool operator<(const Class_ID& x, const Class_ID& y) {
        return x.a_ != y.a_ ? x.a_ < y.a_ : x.b_ < y.b_;
    }

private:
    ULONG a_ = 0;
    ULONG b_ = 0;
};

// Super classes the plug-ins name.
inline constexpr SClass_ID SCENE_EXPORT_CLASS_ID = 0xa20;
inline constexpr SClass_ID UTILITY_CLASS_ID = 0x1020;
inline constexpr SClass_ID GUP_CLASS_ID = 0x10e0;

// Material classes the plug-ins name.
inline constexpr Class_ID STANDARD_MTL_CLASS_ID{2, 0};
inline constexpr Class_ID MULTI_CLASS_ID{0x200, 0};
