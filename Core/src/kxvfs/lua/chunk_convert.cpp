/*
 * Rewrites precompiled Lua chunks from one layout to the other by walking the chunk field by
 * field. Converter holds the input, the two string-size widths, the output and a read position.
 * run checks the header, writes the target header, and then recurses through function, which walks
 * the constants, nested prototypes, line info, locals and upvalue names. Every read goes through
 * take, count or string, which copy into the output and keep only the first fault. Once a fault is
 * set, every later step does nothing, so the output ends at the faulting field. The two public
 * conversions differ only in the widths and headers they pass.
 */
#include "kxvfs/lua/chunk_convert.h"

#include <cstdint>
#include <cstring>

#include <lua.hpp>

namespace kx {

namespace {

// Counts are read as 4-byte ints, numbers are copied as 8-byte doubles, and string sizes are
// copied low bytes first into a 64-bit integer.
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
        // Input shorter than a header is copied through unchanged and reported as truncated.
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
        // Depth 1 is the main function; bytes after it are never read.
        function(1);
        return fault_;
    }

private:
    bool ok() const { return fault_ == ChunkFault::none; }
    std::size_t left() const { return in_.size() - pos_; }

    // Only the first fault is kept, so the fault reported is the place where the walk stopped.
    void fail(ChunkFault fault) {
        if (ok())
            fault_ = fault;
    }

    // Copies n bytes unchanged; false (a fault) when fewer are left.
    bool take(std::size_t n) {
        // After a fault every copy is refused, so callers may keep calling without checking.
        if (!ok())
            return false;
        if (left() < n) {
            fail(ChunkFault::truncated);
            return false;
        }
        out_.append(in_.substr(pos_, n));
        pos_ += n;
        return true;
    }

    // After a fault this gives 0, the nil tag, so the constants switch adds nothing more.
    std::uint8_t byte() { return take(1) ? static_cast<std::uint8_t>(in_[pos_ - 1]) : 0; }

    // A count of elements that take at least `element_size` bytes each. The loader sizes its arrays by it before
    // reading them, so it is refused unless that many elements could follow.
    std::int32_t count(std::size_t element_size) {
        if (!ok())
            return 0;
        std::int32_t n = 0;
        if (left() < sizeof n) {
            fail(ChunkFault::truncated);
            return 0;
        }
        std::memcpy(&n, in_.data() + pos_, sizeof n);
        // For n = 3 elements of 4 bytes, at least 12 bytes must remain after the count itself. The
        // product is formed in 64 bits, so it cannot overflow.
        if (n < 0)
            fail(ChunkFault::bad_integer);
        else if (static_cast<std::uint64_t>(n) * element_size > left() - sizeof n)
            fail(ChunkFault::truncated);
        // After a fault take refuses, so a bad count reads as 0 and the loops over it do not run.
        return take(sizeof n) ? n : 0;
    }

    // `if_empty`: the fault of a null string (size 0), or none where one is allowed.
    void string(ChunkFault if_empty) {
        if (!ok())
            return;
        if (left() < in_width_) {
            fail(ChunkFault::truncated);
            return;
        }
        std::uint64_t size = 0;
        // Only in_width_ bytes land in the zeroed 64-bit value, so a 4-byte size reads correctly.
        std::memcpy(&size, in_.data() + pos_, in_width_);  // little-endian: the low bytes come first
        // The check runs only when narrowing. With 4-byte output, a size of 0x100000000 exceeds
        // 0xFFFFFFFF and fails. With 8-byte output every size fits, and the shift by 64 is never
        // evaluated.
        if (out_width_ < sizeof(size) && size > (std::uint64_t{1} << (8 * out_width_)) - 1)
            fail(ChunkFault::string_too_big);
        else if (size > left() - in_width_)
            fail(ChunkFault::truncated);
        else if (size == 0)
            fail(if_empty);
        if (!ok())
            return;
        pos_ += in_width_;
        // Writes the size in the output width; keeping the low bytes preserves the value checked
        // above.
        out_.append(reinterpret_cast<const char*>(&size), out_width_);
        take(size);
    }

    void vector(std::size_t element_size) {
        std::int32_t n = count(element_size);
        // A faulted count is 0, so nothing is copied.
        take(static_cast<std::size_t>(n) * element_size);
    }

    void function(int depth) {
        // Matches the loader's own nesting limit, so a deeply nested chunk stops here with
        // too_deep.
        if (depth > LUAI_MAXCCALLS) {
            fail(ChunkFault::too_deep);
            return;
        }
        string(ChunkFault::none);  // source: null when it is the enclosing function's
        take(4 + 4 + 1 + 1 + 1 + 1);  // lines defined, upvalue and parameter counts, vararg flag, stack size
        vector(4);                    // code
        constants();
        // The smallest function: its source size, the fields above and six empty counts.
        std::int32_t protos = count(in_width_ + 12 + 6 * 4);
        for (std::int32_t i = 0; i < protos && ok(); ++i)
            function(depth + 1);
        vector(4);  // line info
        // Each local needs its name size and two 4-byte pcs: 16 bytes with 8-byte sizes.
        std::int32_t locals = count(in_width_ + 4 + 4);
        for (std::int32_t i = 0; i < locals && ok(); ++i) {
            string(ChunkFault::missing_name);
            take(4 + 4);  // start and end pc
        }
        std::int32_t upvalues = count(in_width_);
        for (std::int32_t i = 0; i < upvalues && ok(); ++i)
            string(ChunkFault::missing_name);
    }

    void constants() {
        std::int32_t n = count(1);
        for (std::int32_t i = 0; i < n && ok(); ++i) {
            // The tag byte is copied unchanged; each case then copies that type's payload.
            switch (byte()) {
            case kNil:
                break;
            case kBoolean:
                take(1);
                break;
            case kNumber:
                take(sizeof(lua_Number));
                break;
            case kString:
                string(ChunkFault::bad_constant);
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

// Gives null for none and for any value outside the enumeration.
const char* lua_chunk_fault_text(ChunkFault fault) {
    switch (fault) {
    case ChunkFault::none:
        return nullptr;
    case ChunkFault::bad_header:
        return "bad header";
    case ChunkFault::truncated:
        return "unexpected end";
    case ChunkFault::bad_integer:
        return "bad integer";
    case ChunkFault::bad_constant:
        return "bad constant";
    case ChunkFault::missing_name:
        return "missing name";
    case ChunkFault::too_deep:
        return "code too deep";
    case ChunkFault::string_too_big:
        return "string size exceeds 4GB";
    }
    return nullptr;
}

ChunkFault lua_chunk_to_native(std::string_view system_chunk, std::string& native_out) {
    // System input has 4-byte string sizes; native output has size_t ones.
    return Converter(system_chunk, 4, sizeof(std::size_t), native_out)
        .run(lua_system_chunk_header(), lua_native_chunk_header());
}

ChunkFault lua_chunk_to_system(std::string_view native_chunk, std::string& system_out) {
    return Converter(native_chunk, sizeof(std::size_t), 4, system_out)
        .run(lua_native_chunk_header(), lua_system_chunk_header());
}

}  // namespace kx
