// Paths, environment and versions.
// - normalize_path: the one form the file system looks paths up and compares them in: "/" separators, no
//   "." segments, ".." folded into the segment before it, runs of separators as one; a rooted path stays rooted
//   and a relative one relative. Reads at most `path`'s bytes (stops early at a NUL); optionally lower-cases.
// - strip_trailing_slashes: drops trailing '\' and '/' unless the text is made only of them.
// - SYS_getenv: UTF-8 value of an environment variable.
// - get_file_version / get_app_version: "major.minor.build.revision" of an executable's version resource.
// All are reentrant; get_app_version computes its value once (concurrent first calls compute the same value).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kx/inline_string.h"

namespace kx::detail {

// Receives the normalised path; implemented over a std::string or a kx::InlineString.
class PathSink {
public:
    virtual void reserve(std::size_t count) = 0;
    virtual void append(const char* text, std::size_t count) = 0;
    virtual std::size_t size() const = 0;
    virtual void truncate(std::size_t count) = 0;
    virtual bool is_root() const = 0;

protected:
    ~PathSink() = default;
};

void normalize_path(std::string_view path, PathSink& out, bool lower);

template <class String>
class PathSinkOver final : public PathSink {
public:
    explicit PathSinkOver(String& out) : out_(out) { truncate(0); }
    void reserve(std::size_t count) override { out_.reserve(count); }
    void append(const char* text, std::size_t count) override { out_.append(text, count); }
    std::size_t size() const override { return out_.size(); }
    void truncate(std::size_t count) override {
        if constexpr (requires { out_.set_length(count); })
            out_.set_length(count);
        else
            out_.resize(count);
    }
    bool is_root() const override { return out_.size() == 1 && out_.data()[0] == '/'; }

private:
    String& out_;
};

}  // namespace kx::detail

inline void normalize_path(std::string_view path, std::string& out, bool lower) {
    kx::detail::PathSinkOver<std::string> sink(out);
    kx::detail::normalize_path(path, sink, lower);
}

template <std::size_t N>
void normalize_path(std::string_view path, kx::InlineString<N>& out, bool lower) {
    kx::detail::PathSinkOver<kx::InlineString<N>> sink(out);
    kx::detail::normalize_path(path, sink, lower);
}

template <std::size_t N>
void strip_trailing_slashes(kx::InlineString<N>& text) {
    std::size_t end = text.size();
    while (end > 0 && (text.data()[end - 1] == '/' || text.data()[end - 1] == '\\'))
        --end;
    if (end > 0)
        text.set_length(end);
}

// 1 when the variable exists and its UTF-8 value with the NUL fits `size` bytes of `out`, else 0. A missing or
// empty variable is silent; a name that cannot be converted and a value that does not fit are logged at ERROR.
int SYS_getenv(const char* name, char* out, std::int64_t size);

// Writes the version of the file's version resource, or "2.99.0.INTERNAL" when it has none; an empty text
// without a path; nothing without an output buffer.
void get_file_version(const char16_t* path, char* out, std::uint32_t size);

// The version of the host application's executable.
const char* get_app_version();
