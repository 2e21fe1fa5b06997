// Containers over kx::allocator whose misuse throws std::out_of_range with the system's texts, never
// undefined behaviour: indexing, front() and back() are checked. Otherwise they are the standard containers.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kx/memory.h"

namespace kx {

// A sequence container (std::vector's interface) whose indexing, at(), front() and back() are checked.
template <class Base>
class checked_sequence : public Base {
public:
    using Base::Base;
    using typename Base::size_type;
    using typename Base::reference;
    using typename Base::const_reference;

    // operator[] and at() both go through checked(), so they behave the same: an index of size()
    // or more throws instead of reading past the end.
    reference operator[](size_type i) { return Base::operator[](checked(i)); }
    const_reference operator[](size_type i) const { return Base::operator[](checked(i)); }
    reference at(size_type i) { return Base::operator[](checked(i)); }
    const_reference at(size_type i) const { return Base::operator[](checked(i)); }

    // non_empty() throws with the given text when the container is empty and otherwise returns 0,
    // so one expression both checks and yields the front index.
    reference front() { return Base::operator[](non_empty("Call front() on empty vector.")); }
    const_reference front() const { return Base::operator[](non_empty("Call front() on empty vector.")); }
    // For size 3 the index is 0 + 3 - 1 = 2; an empty vector throws in non_empty() before any
    // index reaches operator[].
    reference back() { return Base::operator[](non_empty("Call back() on empty vector.") + Base::size() - 1); }
    const_reference back() const {
        return Base::operator[](non_empty("Call back() on empty vector.") + Base::size() - 1);
    }

private:
    // Returns i unchanged so the check can sit inside the element access.
    size_type checked(size_type i) const {
        if (i >= Base::size())
            throw std::out_of_range("invalid vector subscript");
        return i;
    }
    size_type non_empty(const char* text) const {
        if (Base::empty())
            throw std::out_of_range(text);
        return 0;
    }
};

// The checked sequence over std::vector with kx::allocator; the inherited constructors keep every
// way of building a std::vector.
template <class T>
class vector : public checked_sequence<std::vector<T, allocator<T>>> {
public:
    using checked_sequence<std::vector<T, allocator<T>>>::checked_sequence;
};

// String over kx::allocator with checked indexing and ends; the rest of std::basic_string's
// interface is inherited unchecked.
template <class Char>
class basic_string : public std::basic_string<Char, std::char_traits<Char>, allocator<Char>> {
    using base = std::basic_string<Char, std::char_traits<Char>, allocator<Char>>;

public:
    using base::base;
    using typename base::size_type;
    // Lets results of base-string operations such as substr or operator+ be taken back as
    // kx::basic_string.
    basic_string(const base& other) : base(other) {}
    basic_string(base&& other) noexcept : base(std::move(other)) {}

    // Position size() is the terminating NUL, as with the standard string.
    Char& operator[](size_type i) { return base::operator[](checked(i, base::size() + 1)); }
    // The limit is size() + 1 so s[s.size()] reaches the NUL: for "ab", indices 0 to 2 pass and 3
    // throws.
    const Char& operator[](size_type i) const { return base::operator[](checked(i, base::size() + 1)); }
    // at() uses the limit size(), so unlike operator[] it throws at the terminator position.
    Char& at(size_type i) { return base::operator[](checked(i, base::size())); }
    const Char& at(size_type i) const { return base::operator[](checked(i, base::size())); }

    Char& front() { return base::operator[](non_empty("Call front() on empty string.")); }
    const Char& front() const { return base::operator[](non_empty("Call front() on empty string.")); }
    Char& back() { return base::operator[](non_empty("Call back() on empty string.") + base::size() - 1); }
    const Char& back() const {
        return base::operator[](non_empty("Call back() on empty string.") + base::size() - 1);
    }

private:
    // Static because the caller passes the limit; an i equal to the limit throws.
    static size_type checked(size_type i, size_type limit) {
        if (i >= limit)
            throw std::out_of_range("invalid string position");
        return i;
    }
    size_type non_empty(const char* text) const {
        if (base::empty())
            throw std::out_of_range(text);
        return 0;
    }
};

using string = basic_string<char>;

// Only front() is checked; back(), operator[] and at() are std::deque's own.
template <class T>
class deque : public std::deque<T, allocator<T>> {
    using base = std::deque<T, allocator<T>>;

public:
    using base::base;

    T& front() {
        non_empty();
        return base::front();
    }
    const T& front() const {
        non_empty();
        return base::front();
    }

private:
    // The message names front() because front() is the only caller.
    void non_empty() const {
        if (base::empty())
            throw std::out_of_range("Call front() on empty deque.");
    }
};

// Has no constructors of its own, so brace initialisation works as for std::array; only indexing
// is replaced.
template <class T, std::size_t N>
struct array : std::array<T, N> {
    T& operator[](std::size_t i) { return std::array<T, N>::operator[](checked(i)); }
    const T& operator[](std::size_t i) const { return std::array<T, N>::operator[](checked(i)); }
    T& at(std::size_t i) { return std::array<T, N>::operator[](checked(i)); }
    const T& at(std::size_t i) const { return std::array<T, N>::operator[](checked(i)); }

private:
    // N is the compile-time bound, so the check needs no object state.
    static std::size_t checked(std::size_t i) {
        if (i >= N)
            throw std::out_of_range("kx::array: index out of range");
        return i;
    }
};

// A checked view over contiguous elements it does not own.
template <class T>
class span : public std::span<T> {
    using base = std::span<T>;

public:
    using base::base;
    // Lets a plain std::span be passed where a kx::span is expected.
    span(const base& other) noexcept : base(other) {}

    // Const because indexing does not change the view; whether elements are writable depends on T.
    T& operator[](std::size_t i) const {
        if (i >= base::size())
            throw std::out_of_range("Expected idx < size()");
        return base::operator[](i);
    }
    // front() and back() go through the checked operator[]; on an empty span non_empty() throws
    // first.
    T& front() const { return (*this)[non_empty()]; }
    T& back() const { return (*this)[non_empty() + base::size() - 1]; }

private:
    std::size_t non_empty() const {
        if (base::empty())
            throw std::out_of_range("Expected !empty()");
        return 0;
    }
};

// Only at() is replaced; operator[] still inserts a default value for a missing key, as in
// std::unordered_map.
template <class K, class T, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
class unordered_map : public std::unordered_map<K, T, Hash, Eq, allocator<std::pair<const K, T>>> {
    using base = std::unordered_map<K, T, Hash, Eq, allocator<std::pair<const K, T>>>;

public:
    using base::base;

    // Looks the key up once with find() and checks the iterator, so a missing key throws and
    // nothing is inserted.
    T& at(const K& key) { return found(base::find(key))->second; }
    const T& at(const K& key) const { return found(base::find(key))->second; }

private:
    // A template so iterator and const_iterator share the check; either compares with base::end().
    template <class It>
    It found(It it) const {
        if (it == base::end())
            throw std::out_of_range("invalid unordered_map<K, T> key");
        return it;
    }
};

// The set needs no checked accessors, so it is only an alias using kx::allocator.
template <class K, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
using unordered_set = std::unordered_set<K, Hash, Eq, allocator<K>>;

}  // namespace kx

template <class Char>
struct std::hash<kx::basic_string<Char>> {
    // Hashes the characters through a string view, which lets kx::basic_string serve as a key in
    // the unordered containers above.
    std::size_t operator()(const kx::basic_string<Char>& s) const noexcept {
        return std::hash<std::basic_string_view<Char>>{}(s);
    }
};
