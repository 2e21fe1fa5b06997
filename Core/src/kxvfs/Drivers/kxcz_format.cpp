/*
 * Parses a KXCZ archive. read_kxcz_archive checks the 40-byte trailer at the file's end, refuses
 * archives marked as encrypted, and hands read_kxcz_index a reader limited to the index. The index
 * is read in a fixed order: leading block, string pool, the three metadata item arrays, directory
 * names and times, then the member count and the per-member records, metadata counts, names and
 * blocks. EntryMaker turns names, which are views into the string pool, into entries. Each member
 * then takes its metadata items in turn from the shared item arrays.
 */
#include "kxvfs/Drivers/kxcz_format.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "kx/utf8.h"
#include "kxvfs/Drivers/entry_path.h"
#include "kxvfs/file_reader.h"
#include "kxvfs/owning_reader.h"
#include "kxvfs/read_error.h"

namespace kxvfs {

namespace {

// Trailer layout as read below: the index length at size - 40, three 8-byte words at size - 32,
// then a 4-byte version and 4-byte magic at size - 8.
constexpr std::uint64_t kTrailerSize = 40;
constexpr char kBroken[] = "archive is broken";
constexpr char kEncrypted[] = "encrypted archive isn't supported";

// The index reader: forwards to the reader of the rest of the file but ends where the index ends, so trailer
// bytes are never read as index data.
class FileReaderAdapter final : public FileReaderWrapper {
public:
    // left_ counts the index bytes not yet consumed; each read and skip is clamped to it and
    // reduced by what the inner reader actually delivered.
    FileReaderAdapter(kx::Reader* inner, std::uint64_t length) : FileReaderWrapper(inner), left_(length) {}
    std::uint64_t read(void* destination, std::uint64_t n) override {
        std::uint64_t got = FileReaderWrapper::read(destination, std::min(n, left_));
        left_ -= got;
        return got;
    }
    std::uint64_t skip(std::uint64_t n) override {
        std::uint64_t got = FileReaderWrapper::skip(std::min(n, left_));
        left_ -= got;
        return got;
    }
    std::uint64_t remaining() override { return std::min(FileReaderWrapper::remaining(), left_); }
    // Clamping the peeked view stops a caller that consumes what it peeks from running into the
    // trailer.
    kx::ReadView peek() override {
        kx::ReadView view = FileReaderWrapper::peek();
        view.size = std::min(view.size, left_);
        return view;
    }

private:
    std::uint64_t left_;
};

// Copies 8 bytes in host byte order. With must false a short read is tolerated, and the value
// stays 0 when nothing was read, so an index that ends early yields empty arrays rather than an
// error.
std::uint64_t read_u64(kx::Reader& reader, bool must) {
    std::uint64_t value = 0;
    if (reader.read(&value, 8) != 8 && must)
        throw kx::ReadFormatError();
    return value;
}

// Sizes `out` to `count` elements of `width` index bytes each, after checking that the index still holds them.
template <class Vector>
void size_for(kx::Reader& reader, Vector& out, std::uint64_t count, std::uint64_t width) {
    // Dividing remaining() by width, rather than multiplying count by it, cannot overflow: with
    // 100 bytes left and width 16, counts up to 6 pass and 7 throws, so no huge count reaches
    // assign.
    if (count > reader.remaining() / width)
        throw kx::ReadError(kBroken);
    out.assign(static_cast<std::size_t>(count), typename Vector::value_type{});
}

// width must equal the element's size for the raw copy to fill each element exactly; must only
// matters when the reader delivers fewer bytes than remaining() promised.
template <class Vector>
void read_array(kx::Reader& reader, Vector& out, std::uint64_t count, std::uint64_t width, bool must) {
    size_for(reader, out, count, width);
    std::uint64_t bytes = count * width;
    if (bytes && reader.read(out.data(), bytes) != bytes && must)
        throw kx::ReadFormatError();
}

// A name's offset and length in the string pool, 16 index bytes.
struct StringRef {
    std::uint64_t offset;
    std::uint64_t length;
};

struct StringItem {
    std::uint32_t key_offset, key_length, value_offset, value_length;
};
struct FloatItem {
    std::uint32_t key_offset, key_length;
    double value;
};
struct IntItem {
    std::uint32_t key_offset, key_length;
    std::int64_t value;
};
struct MetaCounts {
    std::uint64_t strings, floats, ints;
};
static_assert(sizeof(StringItem) == 16 && sizeof(FloatItem) == 16 && sizeof(IntItem) == 16);

// An offset past the pool gives an empty view, and the length is clamped to the pool's end: with a
// 10-byte pool, offset 8 and length 5 give the 2 bytes at 8 and 9. The view borrows the pool,
// which must not be resized while it is used.
std::string_view pool_view(const kx::vector<std::uint8_t>& pool, std::uint64_t offset, std::uint64_t length) {
    if (offset > pool.size())
        return {};
    const char* start = reinterpret_cast<const char*>(pool.data()) + offset;
    return {start, static_cast<std::size_t>(std::min<std::uint64_t>(length, pool.size() - offset))};
}

// Matches ".." only as a whole segment (alone, first, last or between slashes), so "a..b" does not
// count.
bool has_parent_segment(std::string_view path) {
    return path == ".." || path.starts_with("../") || path.ends_with("/..") ||
           path.find("/../") != std::string_view::npos;
}

// Whether `key` (a lower-cased normalised path) lies at or below the lower-cased normalised mount point.
bool inside(std::string_view key, std::string_view mount_key) {
    if (has_parent_segment(key))
        return false;
    if (mount_key == "/" || mount_key.empty())
        return true;
    // The character after the prefix must be a slash: with mount key "/data", "/data" and
    // "/data/x" are inside, "/database" is not.
    return key.starts_with(mount_key) && (key.size() == mount_key.size() || key[mount_key.size()] == '/');
}

class EntryMaker {
public:
    // mount_point_ views the caller's string, so the maker must not outlive it. The trailing slash
    // is dropped (except for the root) so inside() compares "/data/" as "/data".
    explicit EntryMaker(const char* mount_point)
        : mount_point_(mount_point), mount_key_(utf8_tolower(normalized_keep_case(mount_point_).c_str())) {
        if (mount_key_.size() > 1 && mount_key_.back() == '/')
            mount_key_.pop_back();
    }

    KXCZEntry make(std::string_view name) const {
        KXCZEntry entry;
        entry.name = name;
        EntryPath joined = make_entry_path(mount_point_, name, false);
        entry.path = std::move(joined.path);
        entry.key = std::move(joined.key);
        entry.outside = !inside(entry.key, mount_key_);
        return entry;
    }

private:
    std::string_view mount_point_;
    std::string mount_key_;
};

// out is cleared because it may be reused; entry i comes from name i, and its name points into
// pool, which must stay unchanged afterwards.
void build_entries(const kx::vector<StringRef>& names, const kx::vector<std::uint8_t>& pool,
                   const EntryMaker& maker, kx::vector<KXCZEntry>& out) {
    out.clear();
    out.reserve(names.size());
    for (const StringRef& name : names)
        out.push_back(maker.make(pool_view(pool, name.offset, name.length)));
}

// The next `count` items of `items` from `*next` on; advances `*next`. The refusal names the member and the kind
// of item, so a broken archive can be found.
template <class Item>
const Item* take_items(const kx::vector<Item>& items, std::uint64_t count, std::uint64_t& next, std::size_t member,
                       const char* kind) {
    // next never exceeds items.size(), so the subtraction cannot wrap, and comparing with what is
    // left cannot overflow on a huge count.
    if (count > items.size() - next)
        throw std::out_of_range("member " + std::to_string(member) + " has more " + kind +
                                " metadata items than the index holds");
    const Item* first = items.data() + next;
    next += count;
    return first;
}

}  // namespace

void read_kxcz_index(kx::Reader& reader, const char* mount_point, KXCZTables& tables) {
    read_array(reader, tables.leading_block, read_u64(reader, false), 1, false);
    read_array(reader, tables.string_pool, read_u64(reader, false), 1, false);

    kx::vector<StringItem> strings;
    kx::vector<FloatItem> floats;
    kx::vector<IntItem> ints;
    read_array(reader, strings, read_u64(reader, false), 16, false);
    read_array(reader, floats, read_u64(reader, false), 16, false);
    read_array(reader, ints, read_u64(reader, false), 16, false);

    EntryMaker maker(mount_point);
    kx::vector<StringRef> names;
    read_array(reader, names, read_u64(reader, false), 16, false);
    // names is reused for the member names below, so the directory entries are built first;
    // directory_times takes its count from the directory names.
    build_entries(names, tables.string_pool, maker, tables.directories);
    read_array(reader, tables.directory_times, names.size(), 8, true);

    std::uint64_t member_count = read_u64(reader, true);
    // Records, metadata counts, names and blocks: 120 index bytes a member.
    if (member_count > reader.remaining() / 120)
        throw kx::ReadError(kBroken);
    // Each member array is sized member_count, so index i in records, counts, members,
    // member_blocks and meta describes the same member.
    kx::vector<MetaCounts> counts;
    read_array(reader, tables.records, member_count, 48, true);
    read_array(reader, counts, member_count, 24, true);
    read_array(reader, names, member_count, 16, true);
    build_entries(names, tables.string_pool, maker, tables.members);
    read_array(reader, tables.member_blocks, member_count, 32, true);

    // Items go out in member order: member 0 takes the first counts[0] items of each kind, member
    // 1 the next, and so on.
    tables.meta.assign(static_cast<std::size_t>(member_count), FileMeta{});
    std::uint64_t next_string = 0, next_float = 0, next_int = 0;
    const kx::vector<std::uint8_t>& pool = tables.string_pool;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        FileMeta& meta = tables.meta[i];
        const StringItem* s = take_items(strings, counts[i].strings, next_string, i, "string");
        for (std::uint64_t k = 0; k < counts[i].strings; ++k)
            set_string_meta(meta, pool_view(pool, s[k].key_offset, s[k].key_length),
                            pool_view(pool, s[k].value_offset, s[k].value_length));
        const FloatItem* f = take_items(floats, counts[i].floats, next_float, i, "float");
        for (std::uint64_t k = 0; k < counts[i].floats; ++k)
            set_float_meta(meta, pool_view(pool, f[k].key_offset, f[k].key_length), f[k].value);
        const IntItem* n = take_items(ints, counts[i].ints, next_int, i, "integer");
        for (std::uint64_t k = 0; k < counts[i].ints; ++k)
            set_int_meta(meta, pool_view(pool, n[k].key_offset, n[k].key_length), n[k].value);
    }
}

std::string read_kxcz_archive(IFile* file, const char* mount_point, KXCZTables& tables) {
    std::uint64_t size = file->size();
    if (size < kTrailerSize)
        return kBroken;
    struct {
        std::uint32_t version = 0;
        char magic[4] = {};
    } tail;
    // A short read leaves the zeroed fields, which fail the check.
    file->seek(size - 8);
    file->read(&tail, 8);
    if (std::memcmp(tail.magic, "KXCZ", 4) != 0 || tail.version != 3)
        return kBroken;

    std::uint64_t words[3] = {};
    // The three words end where the version begins; only the third is inspected, and a nonzero
    // value means encrypted.
    file->seek(size - 32);
    file->read(words, 24);
    if (words[2] != 0)
        return kEncrypted;

    std::uint64_t index_length = 0;
    file->seek(size - kTrailerSize);
    file->read(&index_length, 8);
    // The index must hold its encryption word and end before the trailer.
    if (index_length < 4 || index_length > size - kTrailerSize)
        return kBroken;
    // Example: a 1000-byte file with index_length 100 has its index at bytes 860 to 959, the
    // encryption word at 860, and the trailer from 960.
    std::uint32_t index_encryption = 0;
    file->seek(size - kTrailerSize - index_length);
    file->read(&index_encryption, 4);
    if (index_encryption != 0)
        return kEncrypted;

    kx::Reader* inner = make_reader(file);
    if (!inner)
        throw kx::ReadFormatError();
    // The adapter ends the reader after index_length - 4 bytes, 96 in the example above, just
    // before the trailer.
    FileReaderAdapter reader(inner, index_length - 4);
    read_kxcz_index(reader, mount_point, tables);
    return {};
}

}  // namespace kxvfs
