#include "kxvfs/lua/chunk_convert.h"

#include <cstdint>
#include <cstring>

#include <lua.hpp>

namespace kx {

namespace {

static_assert(sizeof(int) == 4 && sizeof(lua_Number) == 8 && sizeof(std::size_t) == 8,
              "the chunk layouts below assume a 64-bit little-endian build with double numbers");

constexpr char kSystemHeader[kLuaChunkHeaderSize] = {'\x1b', 'L', 'u', 'a', 0x51, 0, 1, 4, 4, 4, 8, 0};
constexpr char kNativeHeader[kLuaChunkHeaderSize] = {'\x1b', 'L', 'u', 'a', 0x51, 0, 1, 4, 8, 4, 8, 0};

// Constant type tags of the chunk layout.
constexpr unsigned char kNil = LUA_TNIL;
constexpr unsigned char kBoolean = LUA_TBOOLEAN;
constexpr unsigned char kNumber = LUA_TNUMBER;
constexpr unsigned char kString = LUA_TSTRING;

class Converter {
public:
    Converter(std::string_view in, std::size_t in_size_width, std::size_t out_size_width, std::string& out)
        : in_(in), in_width_(in_size_width), out_width_(out_size_width), out_(out) {}

    ChunkFault run(std::string_view expected_header, std::string_view out_header) {
        out_.clear();
        if (in_.size() < kLuaChunkHeaderSize) {
            out_.assign(in_);
            return ChunkFault::truncated;
        }
        if (in_.substr(0, kLuaChunkHeaderSize) != expected_header) {
            // A header the native loader refuses whatever the input held.
            out_.assign(kSystemHeader, kLuaChunkHeaderSize);
            return ChunkFault::bad_header;
        }
        pos_ = kLuaChunkHeaderSize;
        out_.append(out_header);
        function();
        return fault_;
    }

private:
    bool ok() const { return fault_ == ChunkFault::none; }

    void fail(ChunkFault fault) {
        if (ok())
            fault_ = fault;
    }

    // Copies n bytes unchanged.
    void copy(std::size_t n) {
        if (!ok())
            return;
        if (in_.size() - pos_ < n) {
            out_.append(in_.substr(pos_));
            pos_ = in_.size();
            fail(ChunkFault::truncated);
            return;
        }
        out_.append(in_.substr(pos_, n));
        pos_ += n;
    }

    std::uint8_t byte() {
        if (!ok())
            return 0;
        if (pos_ >= in_.size()) {
            fail(ChunkFault::truncated);
            return 0;
        }
        auto b = static_cast<std::uint8_t>(in_[pos_]);
        copy(1);
        return b;
    }

    // A count: copied, and refused when negative as the loader does.
    std::int32_t count() {
        if (!ok() || in_.size() - pos_ < 4) {
            copy(4);
            return 0;
        }
        std::int32_t n;
        std::memcpy(&n, in_.data() + pos_, 4);
        copy(4);
        if (n < 0)
            fail(ChunkFault::bad_integer);
        return n;
    }

    void string() {
        if (!ok())
            return;
        if (in_.size() - pos_ < in_width_) {
            copy(in_width_);
            return;
        }
        std::uint64_t size = 0;
        std::memcpy(&size, in_.data() + pos_, in_width_);  // little-endian: the low bytes come first
        if (out_width_ < sizeof(size) && size > (std::uint64_t{1} << (8 * out_width_)) - 1) {
            fail(ChunkFault::string_too_big);
            return;
        }
        pos_ += in_width_;
        out_.append(reinterpret_cast<const char*>(&size), out_width_);
        copy(size);
    }

    void vector(std::size_t element_size) {
        std::int32_t n = count();
        if (ok())
            copy(static_cast<std::size_t>(n) * element_size);
    }

    void function() {
        string();                 // source
        copy(4 + 4 + 1 + 1 + 1 + 1);  // lines defined, upvalue and parameter counts, vararg flag, stack size
        vector(4);                // code
        constants();
        std::int32_t protos = count();
        for (std::int32_t i = 0; i < protos && ok(); ++i)
            function();
        vector(4);  // line info
        std::int32_t locals = count();
        for (std::int32_t i = 0; i < locals && ok(); ++i) {
            string();
            copy(4 + 4);  // start and end pc
        }
        std::int32_t upvalues = count();
        for (std::int32_t i = 0; i < upvalues && ok(); ++i)
            string();
    }

    void constants() {
        std::int32_t n = count();
        for (std::int32_t i = 0; i < n && ok(); ++i) {
            switch (byte()) {
            case kNil:
                break;
            case kBoolean:
                copy(1);
                break;
            case kNumber:
                copy(sizeof(lua_Number));
                break;
            case kString:
                string();
                break;
            default:
                fail(ChunkFault::bad_constant);
            }
        }
    }

    std::string_view in_;
    std::size_t in_width_;
    std::size_t out_width_;
    std::string& out_;
    std::size_t pos_ = 0;
    ChunkFault fault_ = ChunkFault::none;
};

}  // namespace

std::string_view lua_system_chunk_header() { return {kSystemHeader, kLuaChunkHeaderSize}; }

std::string_view lua_native_chunk_header() { return {kNativeHeader, kLuaChunkHeaderSize}; }

ChunkFault lua_chunk_to_native(std::string_view system_chunk, std::string& native_out) {
    return Converter(system_chunk, 4, sizeof(std::size_t), native_out)
        .run(lua_system_chunk_header(), lua_native_chunk_header());
}

ChunkFault lua_chunk_to_system(std::string_view native_chunk, std::string& system_out) {
    return Converter(native_chunk, sizeof(std::size_t), 4, system_out)
        .run(lua_native_chunk_header(), lua_system_chunk_header());
}

}  // namespace kx
