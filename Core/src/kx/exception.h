// Exceptions of the library. what() returns the message only; kx::ExtException also carries the source
// file and line of the throw site, read from the object.
#pragma once

#include <exception>
#include <string>
#include <utility>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    explicit Exception(const char* message) : message_(message) {}

    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

namespace kx {

class ExtException : public Exception {
public:
    ExtException(std::string&& message, const char* file, int line)
        : Exception(std::move(message)), file_(file), line_(line) {}
    ExtException(const char* message, const char* file, int line)
        : Exception(message), file_(file), line_(line) {}
    ExtException(const std::string& message, const char* file, int line)
        : Exception(message), file_(file), line_(line) {}

    const std::string& file() const noexcept { return file_; }
    int line() const noexcept { return line_; }

private:
    std::string file_;
    int line_;
};

}  // namespace kx
