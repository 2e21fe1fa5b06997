// Streams for the tests: a writer that appends (base string form) and a reader over bytes that throws when
// the input runs out.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "binary_file.h"

namespace test {

class ByteWriter final : public io::IBinaryFileW {
public:
    bool isOpen() const override { return true; }
    std::size_t write(const void* data, std::size_t n) override {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
        ++writes;
        return n;
    }
    void seek(std::size_t) override {}
    std::size_t tell() const override { return bytes.size(); }
    const char* name() const override { return "test"; }

    std::vector<std::uint8_t> bytes;
    int writes = 0;
};

class ByteReader final : public io::IBinaryFileR {
public:
    explicit ByteReader(std::vector<std::uint8_t> data) : bytes(std::move(data)) {}
    std::size_t read(void* data, std::size_t n) override {
        if (n > bytes.size() - position)
            throw std::runtime_error("read past the end");
        std::memcpy(data, bytes.data() + position, n);
        position += n;
        return n;
    }
    bool atEnd() const { return position == bytes.size(); }

    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
};

// Byte-string builder for expected records.
class Bytes {
public:
    Bytes& u8(std::uint8_t v) { out.push_back(v); return *this; }
    Bytes& u16(std::uint16_t v) { return raw(&v, 2); }
    Bytes& u32(std::uint32_t v) { return raw(&v, 4); }
    Bytes& f32(float v) { return raw(&v, 4); }
    Bytes& f64(double v) { return raw(&v, 8); }
    // The base string form: u32 length, then the bytes.
    Bytes& str(const std::string& s) { u32(static_cast<std::uint32_t>(s.size())); return raw(s.data(), s.size()); }
    Bytes& raw(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        out.insert(out.end(), b, b + n);
        return *this;
    }
    operator std::vector<std::uint8_t>() const { return out; }

    std::vector<std::uint8_t> out;
};

}  // namespace test
