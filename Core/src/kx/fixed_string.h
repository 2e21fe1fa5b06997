// kx::FixedString<Capacity>: a length-prefixed text of at most Capacity characters, always NUL-terminated;
// longer texts are cut at the capacity. Capacity 128 keeps an 8-bit length, 256 a 16-bit one.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "kx/format.h"

namespace kx {

template <std::size_t Capacity>
class FixedString {
    static_assert(Capacity >= 1 && Capacity <= 0xFFFF);
    using Length = std::conditional_t<(Capacity <= 0xFF), std::uint8_t, std::uint16_t>;

public:
    FixedString() noexcept { text_[0] = 0; }

    // printf-style; returns the stored length.
    KX_PRINTF_FORMAT(2, 3) std::size_t format(const char* format, ...) {
        va_list args;
        va_start(args, format);
        std::size_t stored = vformat(format, args);
        va_end(args);
        return stored;
    }

    std::size_t vformat(const char* format, va_list args) {
        int n = kx_vsnprintf(text_, Capacity + 1, format, args);
        if (n < 0 || static_cast<std::size_t>(n) > Capacity) {
            text_[Capacity] = 0;
            length_ = static_cast<Length>(Capacity);
        } else {
            length_ = static_cast<Length>(n);
        }
        return length_;
    }

    const char* c_str() const noexcept { return text_; }
    std::size_t size() const noexcept { return length_; }
    std::string_view view() const noexcept { return {text_, length_}; }
    static constexpr std::size_t capacity() noexcept { return Capacity; }

private:
    Length length_ = 0;
    char text_[Capacity + 1];
};

}  // namespace kx
