// A test-side KXCZ archive writer: member bytes first (after a short header), then the index, then the trailer,
// laid out exactly as the file layer reads them. Members are stored or compressed into one zstd frame.
#pragma once

#include <zstd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kxcz_test {

// Appends the value's four bytes as they lie in memory, so the output uses the host's byte order;
// put_u64 and put_f64 do the same with eight bytes.
inline void put_u32(std::string& out, std::uint32_t value) {
    out.append(reinterpret_cast<const char*>(&value), 4);
}
inline void put_u64(std::string& out, std::uint64_t value) {
    out.append(reinterpret_cast<const char*>(&value), 8);
}
inline void put_f64(std::string& out, double value) {
    out.append(reinterpret_cast<const char*>(&value), 8);
}

// Sizes the buffer with ZSTD_compressBound, the largest frame this content can need, then cuts it
// to the length ZSTD_compress returns. The single-shot call writes the content size into the frame
// header, unlike frame_without_size in the driver tests.
inline std::string zstd_frame(const std::string& content, int level = 3) {
    std::string out(ZSTD_compressBound(content.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), content.data(), content.size(), level));
    return out;
}

// One archive entry. Left at its defaults, the builder writes true offsets and sizes. The optional
// fields and the stored override let a test write a record that disagrees with the bytes.
struct Member {
    std::string name;
    std::string content;
    // When true, the stored bytes are a zstd frame of content and the record's flag byte is 1;
    // otherwise the content is stored as is.
    bool zstd = false;
    std::uint64_t mtime = 0;
    // Key/value metadata. Each pair becomes one entry in the index's string, float or int table,
    // and the member's three counts record how many it added.
    std::vector<std::pair<std::string, std::string>> strings;
    std::vector<std::pair<std::string, double>> floats;
    std::vector<std::pair<std::string, std::int64_t>> ints;
    // Stored bytes to use instead of the content (or its frame), e.g. a damaged frame.
    std::string stored_override;
    // The stored override is used only when this is true, so even an empty override can be
    // written.
    bool override_stored = false;
    // Record and name fields to write instead of the true ones.
    std::optional<std::uint64_t> offset, size, stored_size;
    // Offset and length in the string pool to write instead of the member's own name.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> name_ref;
};

struct Directory {
    std::string name;
    std::uint64_t mtime = 0;
};

// Collects members and directories through chained calls. data() and index_body() are each
// computed from the same state and may be called separately, for example to hand a modified body
// to assemble(); build() joins them.
class Builder {
public:
    Builder& add(Member member) {
        members_.push_back(std::move(member));
        return *this;
    }
    Builder& file(std::string name, std::string content, bool zstd = false, std::uint64_t mtime = 0) {
        Member m;
        m.name = std::move(name);
        m.content = std::move(content);
        m.zstd = zstd;
        m.mtime = mtime;
        return add(std::move(m));
    }
    Builder& directory(std::string name, std::uint64_t mtime = 0) {
        directories_.push_back({std::move(name), mtime});
        return *this;
    }
    // These bytes are written length-prefixed at the very start of the index body.
    Builder& leading_block(std::string bytes) {
        leading_ = std::move(bytes);
        return *this;
    }
    // Replaces the default header. Its length is where the first member's data begins.
    Builder& header(std::string bytes) {
        header_ = std::move(bytes);
        return *this;
    }

    // The member bytes with the header: what lies before the index.
    std::string data() const {
        std::string out = header_;
        for (const Member& m : members_)
            out += stored(m);
        return out;
    }

    // The index after its encryption word.
    std::string index_body() const {
        std::string pool;
        // Appends every string to the pool, with no deduplication, and returns its offset and
        // length. The offset is taken before the append: with "lang" already in the pool,
        // interning "en" gives {4, 2}.
        auto intern = [&pool](const std::string& text) {
            std::pair<std::uint64_t, std::uint64_t> ref{pool.size(), text.size()};
            pool += text;
            return ref;
        };
        std::string strings, floats, ints;
        std::uint64_t string_count = 0, float_count = 0, int_count = 0;
        for (const Member& m : members_) {
            for (const auto& [key, value] : m.strings) {
                auto k = intern(key), v = intern(value);
                // The metadata tables store pool offsets and lengths as 32-bit values, while
                // directory and member names use 64-bit ones.
                put_u32(strings, static_cast<std::uint32_t>(k.first));
                put_u32(strings, static_cast<std::uint32_t>(k.second));
                put_u32(strings, static_cast<std::uint32_t>(v.first));
                put_u32(strings, static_cast<std::uint32_t>(v.second));
                ++string_count;
            }
            for (const auto& [key, value] : m.floats) {
                auto k = intern(key);
                put_u32(floats, static_cast<std::uint32_t>(k.first));
                put_u32(floats, static_cast<std::uint32_t>(k.second));
                put_f64(floats, value);
                ++float_count;
            }
            for (const auto& [key, value] : m.ints) {
                auto k = intern(key);
                put_u32(ints, static_cast<std::uint32_t>(k.first));
                put_u32(ints, static_cast<std::uint32_t>(k.second));
                put_u64(ints, static_cast<std::uint64_t>(value));
                ++int_count;
            }
        }
        std::string directory_names, directory_times;
        for (const Directory& d : directories_) {
            auto ref = intern(d.name);
            put_u64(directory_names, ref.first);
            put_u64(directory_names, ref.second);
            put_u64(directory_times, d.mtime);
        }
        std::string records, counts, names, blocks;
        // Members follow the header back to back in insertion order, as data() writes them. With
        // the 12-byte default header and a 17-byte first member, the offsets are 12 and then 29.
        std::uint64_t offset = header_.size();
        for (const Member& m : members_) {
            std::string bytes = stored(m);
            put_u64(records, m.offset.value_or(offset));
            put_u64(records, m.stored_size.value_or(bytes.size()));
            put_u64(records, m.size.value_or(m.content.size()));
            put_u64(records, m.mtime);
            // A flag byte plus 15 zero bytes completes each 48-byte record (four u64 fields and 16
            // bytes).
            records += std::string(1, m.zstd ? '\1' : '\0') + std::string(15, '\0');
            // The offset advances by the true stored size even when this member's offset is
            // overridden, so later records keep their real positions.
            offset += bytes.size();
            put_u64(counts, m.strings.size());
            put_u64(counts, m.floats.size());
            put_u64(counts, m.ints.size());
            // value_or's argument is always evaluated, so the name enters the pool even when
            // name_ref replaces it, and later pool offsets include it.
            auto ref = m.name_ref.value_or(intern(m.name));
            put_u64(names, ref.first);
            put_u64(names, ref.second);
            blocks += std::string(32, '\0');
        }

        // Each section is prefixed by a u64 count or byte size. The per-member arrays are laid out
        // one after another: all records, then all counts, then all names, then all blocks.
        std::string out;
        put_u64(out, leading_.size());
        out += leading_;
        put_u64(out, pool.size());
        out += pool;
        put_u64(out, string_count);
        out += strings;
        put_u64(out, float_count);
        out += floats;
        put_u64(out, int_count);
        out += ints;
        put_u64(out, directories_.size());
        out += directory_names + directory_times;
        put_u64(out, members_.size());
        out += records + counts + names + blocks;
        return out;
    }

    std::string build() const { return assemble(data(), index_body()); }

private:
    static std::string stored(const Member& m) {
        if (m.override_stored)
            return m.stored_override;
        return m.zstd ? zstd_frame(m.content) : m.content;
    }

    std::string header_ = "KXCZTESTDATA";
    std::string leading_;
    std::vector<Member> members_;
    std::vector<Directory> directories_;

public:
    // data, then u32 0 and the index body, then the 40-byte trailer.
    static std::string assemble(const std::string& data, const std::string& body) {
        std::string out = data;
        put_u32(out, 0);
        out += body;
        // The recorded index size includes the 4-byte word written above, so a 100-byte body
        // records 104.
        put_u64(out, body.size() + 4);
        put_u64(out, 0);
        put_u64(out, 0);
        put_u64(out, 0);
        put_u32(out, 3);
        out += "KXCZ";
        return out;
    }
};

}  // namespace kxcz_test
