// Helpers of the file-layer tests: the log's output, files on a temporary drive, readers drained, and guards that
// give back process-wide mounts and drives.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kx/buffer.h"
#include "kxvfs/manager.h"
#include "kxvfs/os_files.h"
#include "kxvfs/read_error.h"
#include "kxvfs/reader.h"
#include "kxvfs/vfs.h"
#include "win32.h"
#include "win32/testing/files.h"

// Mounts into the process-wide file system that unmount again when the object goes, so later tests (and later
// runs of the same binary) start without them.
class GlobalMounts {
public:
    std::uint64_t mount(const std::string& source, const char* mount_point, bool append, const char* tag = "") {
        std::uint64_t id = kxvfs::get_vfs()->mount(source.c_str(), mount_point, append, tag, false);
        if (id != kxvfs::kInvalidMountId)
            ids_.push_back(id);
        return id;
    }
    ~GlobalMounts() {
        for (std::uint64_t id : ids_)
            kxvfs::get_vfs()->unmount(id);
    }

private:
    std::vector<std::uint64_t> ids_;
};

// Puts the drive table back to its start (only C:) when it goes.
struct DrivesRestored {
    ~DrivesRestored() { win32stub::testing::reset_drives(); }
};

// Collects what the log writes to the standard error stream while it lives.
class LogCapture {
public:
    LogCapture() { testing::internal::CaptureStderr(); }
    ~LogCapture() {
        if (!taken_)
            testing::internal::GetCapturedStderr();
    }
    // Everything written since construction (once).
    std::string text() {
        taken_ = true;
        return testing::internal::GetCapturedStderr();
    }

private:
    bool taken_ = false;
};

inline std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The log line of the file layer for a message: module, thread, then the message.
MATCHER_P(HasFileLayerMessage, message, "") {
    std::size_t at = arg.find(message);
    return at != std::string::npos && arg.rfind("KXCORESTATIC", at) != std::string::npos;
}

inline std::string text_of(DWORD code) {
    return kxvfs::os_error_text(code);
}

inline std::string posix_content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Bytes that differ from position to position, so a shifted or truncated read shows.
inline std::string pattern_bytes(std::size_t n) {
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return out;
}

// Everything a reader delivers, read piece bytes at a time.
inline std::string read_pieces(kx::Reader& reader, std::uint64_t piece) {
    std::string out, chunk(piece, '\0');
    while (std::uint64_t n = reader.read(chunk.data(), piece))
        out.append(chunk.data(), n);
    return out;
}

// What a reader delivers in pieces until its end or its read error, and that error's text.
struct Drained {
    std::string bytes;
    std::string error;
};
inline Drained drain(kx::Reader& reader, std::uint64_t piece) {
    Drained out;
    std::string chunk(piece, '\0');
    try {
        while (std::uint64_t n = reader.read(chunk.data(), piece))
            out.bytes.append(chunk.data(), n);
    } catch (const kx::ReadError& error) {
        out.error = error.what();
    }
    return out;
}

// A buffer's bytes as text; "<null>" for no buffer. An empty buffer may have no memory at all.
inline std::string content_of(const kx::BufferPtr& buffer) {
    if (!buffer)
        return "<null>";
    return buffer->size() ? std::string(reinterpret_cast<const char*>(buffer->data()), buffer->size()) : std::string();
}
