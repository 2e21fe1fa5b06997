// ma::CustomProperty: reads the application data that one owner class keeps on a host object. Made on the stack for
// each query; it borrows the object. A null object has no data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host.h"

namespace ma {

class CustomProperty {
public:
    CustomProperty(Class_ID owner, SClass_ID superClass, Animatable* object)
        : owner_(owner), superClass_(superClass), object_(object) {}

    // The chunk of that sub-id, or null.
    AppDataChunk* read(DWORD sub) const;
    // The value of a chunk of exactly four bytes (little-endian); none for a missing chunk or another length.
    std::optional<std::int32_t> read_int32(DWORD sub) const;
    // The text of a chunk up to its first NUL or its end, whichever comes first; none for a missing chunk.
    std::optional<std::string> read_text(DWORD sub) const;

private:
    Class_ID owner_;
    SClass_ID superClass_;
    Animatable* object_;
};

}  // namespace ma
