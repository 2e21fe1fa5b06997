#include "chunk_dump.h"

#include <cstring>
#include <string>

namespace lu::chunk {
namespace {

int appendDump(lua_State*, const void* bytes, size_t size, void* out) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
    return 0;
}

// Reads the dump's values in the sizes and byte order its header gives (ldump.c).
class DumpReader {
public:
    explicit DumpReader(const std::string& dump) : dump_(dump) {}

    // The header: "\033Lua", version, format, endianness, then the sizes of int, size_t, Instruction and
    // lua_Number, and the number kind.
    bool readHeader() {
        constexpr std::size_t headerSize = 12;
        if (dump_.size() < headerSize || std::memcmp(dump_.data(), "\033Lua\x51", 5) != 0)
            return false;
        littleEndian_ = dump_[6] == 1;
        intSize_ = std::size_t(dump_[7]);
        sizeTSize_ = std::size_t(dump_[8]);
        numberSize_ = std::size_t(dump_[10]);
        at_ = headerSize;
        return dump_[9] == 4;
    }

    // A function and those nested in it, each handed to `visit` once read.
    bool readFunction(const std::function<bool(const DumpedFunction&)>& visit) {
        DumpedFunction function;
        std::uint64_t count = 0;
        // Source name, two line numbers, then the counts of upvalues and parameters, the vararg flag and the
        // stack size.
        if (!skipString() || !skip(2 * intSize_ + 4) || !readCount(count, 4))
            return false;
        function.instructions.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint64_t instruction = 0;
            readUnsigned(4, instruction);
            function.instructions.push_back(static_cast<std::uint32_t>(instruction));
        }
        if (!readConstants(function))
            return false;
        // Nested functions come after the constants; the debug information closes the function.
        std::uint64_t nested = 0;
        if (!visit(function) || !readCount(nested, 1))
            return false;
        for (std::uint64_t i = 0; i < nested; ++i) {
            if (!readFunction(visit))
                return false;
        }
        return skipDebug();
    }

private:
    bool readUnsigned(std::size_t size, std::uint64_t& out) {
        if (size > 8 || dump_.size() - at_ < size)
            return false;
        out = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const auto byte = static_cast<unsigned char>(dump_[at_ + (littleEndian_ ? size - 1 - i : i)]);
            out = (out << 8) | byte;
        }
        at_ += size;
        return true;
    }
    bool skip(std::uint64_t size) {
        if (dump_.size() - at_ < size)
            return false;
        at_ += std::size_t(size);
        return true;
    }
    // A count of entries that take at least `entrySize` bytes each.
    bool readCount(std::uint64_t& count, std::size_t entrySize) {
        return readUnsigned(intSize_, count) && (dump_.size() - at_) / entrySize >= count;
    }
    bool readStringSize(std::uint64_t& size) { return readUnsigned(sizeTSize_, size) && dump_.size() - at_ >= size; }
    bool skipString() {
        std::uint64_t size = 0;
        return readStringSize(size) && skip(size);
    }
    bool readConstants(DumpedFunction& function) {
        constexpr int nil = 0, boolean = 1, number = 3, string = 4;
        std::uint64_t count = 0;
        if (!readCount(count, 1))
            return false;
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint64_t type = 0, size = 0;
            if (!readUnsigned(1, type))
                return false;
            std::optional<std::size_t> stringSize;
            if (type == boolean && !skip(1))
                return false;
            if (type == number && !skip(numberSize_))
                return false;
            if (type == string) {
                // The size counts the string's closing NUL.
                if (!readStringSize(size) || size == 0 || !skip(size))
                    return false;
                stringSize = std::size_t(size - 1);
            }
            if (type != nil && type != boolean && type != number && type != string)
                return false;
            function.stringSizes.push_back(stringSize);
        }
        return true;
    }
    // Line numbers, local variables (name, first and last instruction) and upvalue names.
    bool skipDebug() {
        std::uint64_t count = 0;
        if (!readCount(count, intSize_) || !skip(count * intSize_) || !readCount(count, sizeTSize_))
            return false;
        for (std::uint64_t i = 0; i < count; ++i) {
            if (!skipString() || !skip(2 * intSize_))
                return false;
        }
        if (!readCount(count, sizeTSize_))
            return false;
        for (std::uint64_t i = 0; i < count; ++i) {
            if (!skipString())
                return false;
        }
        return true;
    }

    const std::string& dump_;
    std::size_t at_ = 0;
    bool littleEndian_ = true;
    std::size_t intSize_ = 4, sizeTSize_ = 8, numberSize_ = 8;
};

}  // namespace

bool visitDumpedFunctions(lua_State* L, const std::function<bool(const DumpedFunction&)>& visit) {
    std::string dump;
    if (!lua_isfunction(L, -1) || lua_iscfunction(L, -1) || lua_dump(L, appendDump, &dump) != 0)
        return false;
    DumpReader reader(dump);
    return reader.readHeader() && reader.readFunction(visit);
}

}  // namespace lu::chunk
