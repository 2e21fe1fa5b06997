// kx::InlineString<N>: a growable, always NUL-terminated text that keeps up to N - 1 characters in the
// object and moves to the heap beyond that, for good (capacity never shrinks). kx::InlineWString<N> is the
// same over 16-bit units. A failed growth leaves text, length and capacity as they were and throws
// std::bad_alloc after the out-of-memory report. Not copyable; not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "kx/memory.h"

namespace kx {

template <class Char, std::size_t N>
class BasicInlineString {
    static_assert(N >= 1);

public:
    BasicInlineString() noexcept { inline_[0] = 0; }
    ~BasicInlineString() { std::free(heap_); }
    BasicInlineString(const BasicInlineString&) = delete;
    BasicInlineString& operator=(const BasicInlineString&) = delete;

    const Char* data() const noexcept { return data_; }
    Char* data() noexcept { return data_; }
    const Char* c_str() const noexcept { return data_; }
    std::size_t size() const noexcept { return length_; }
    bool empty() const noexcept { return length_ == 0; }
    // Characters it holds without growing, not counting the NUL.
    std::size_t capacity() const noexcept { return heap_ ? heap_capacity_ : N - 1; }
    bool is_inline() const noexcept { return data_ == inline_; }
    std::basic_string_view<Char> view() const noexcept { return {data_, length_}; }

    void reserve(std::size_t count) {
        if (count <= capacity())
            return;
        const auto grown = static_cast<std::uint64_t>(static_cast<float>(count) * 1.8f + 1.0f);
        const std::size_t bytes = (grown + 1) * sizeof(Char);
        if (heap_) {
            auto* block = static_cast<Char*>(kx_realloc(heap_, bytes));
            if (!block)
                throw std::bad_alloc();
            heap_ = data_ = block;
        } else {
            auto* block = static_cast<Char*>(kx_malloc(bytes));
            if (!block)
                throw std::bad_alloc();
            std::memcpy(block, inline_, length_ * sizeof(Char));
            block[length_] = 0;
            heap_ = data_ = block;
        }
        heap_capacity_ = grown;
    }

    void assign(const Char* text, std::size_t count) {
        reserve(count);
        std::memmove(data_, text, count * sizeof(Char));
        data_[count] = 0;
        length_ = count;
    }
    void assign(std::basic_string_view<Char> text) { assign(text.data(), text.size()); }

    void append(const Char* text, std::size_t count) {
        reserve(length_ + count);
        std::memmove(data_ + length_, text, count * sizeof(Char));
        length_ += count;
        data_[length_] = 0;
    }

    void push_back(Char c) {
        reserve(length_ + 1);
        data_[length_++] = c;
        data_[length_] = 0;
    }

    // Positions at or past the end erase nothing; a range reaching past the end cuts the text at `first`.
    void erase(std::size_t first, std::size_t last) {
        if (first >= length_ || last <= first)
            return;
        if (last >= length_) {
            set_length(first);
            return;
        }
        std::memmove(data_ + first, data_ + last, (length_ - last) * sizeof(Char));
        set_length(length_ - (last - first));
    }

    // For writers that filled data() themselves: the length is cut to the capacity and the NUL written.
    void set_length(std::size_t count) noexcept {
        length_ = count < capacity() ? count : capacity();
        data_[length_] = 0;
    }
    void clear() noexcept { set_length(0); }

private:
    Char* heap_ = nullptr;
    std::size_t heap_capacity_ = 0;
    Char* data_ = inline_;
    std::size_t length_ = 0;
    Char inline_[N];
};

template <std::size_t N>
using InlineString = BasicInlineString<char, N>;
template <std::size_t N>
using InlineWString = BasicInlineString<char16_t, N>;

}  // namespace kx
