// A large scene file read on several threads: the items of the root's "objects" list, cut into chunks at the
// commas between items, are parsed on worker threads; the text before the list and the text after it on the calling
// thread.
//
// Why the tree is the one the read in sequence gives. Each chunk is parsed as "[" + its text + "]" and must be a
// list of values ending exactly at that added "]"; the chunk that meets the list's own "]" first ends the list.
// The text up to the list's "[" (the head) is parsed with "]}" added, and its parser must open the list at that "["
// as the value of the root's field "objects": after the head, the parser holds the root object and the list open,
// and nothing else. The text from the list's "]" on (the rest) is parsed after an added {"objects":[, which leaves
// the parser in that same state. So when every piece parses, the whole text is valid, and its tree is the head's
// root with the chunks' items, in order, in its "objects" list, followed by the rest's fields. A cut inside a
// string or a comment leaves the chunk before it unterminated, and a cut at a deeper level leaves it unbalanced, so
// it fails. Cuts are commas followed by the separator that precedes the first item, which must hold a newline (a
// newline never stands in a string), so such failures are rare. Any fault, or a file of another form, leaves the
// file to the read in sequence, which names faults as it always does.
//
// The parser takes a NUL byte for the end of the text, which is a fault anywhere before the root's value ends; only
// the rest can hold one after it, so the rest alone is searched for one.
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "json_builder.h"
#include "json_fast_parse.h"
#include "json_piece_stream.h"
#include "json_tree.h"

namespace uvkhost {
namespace {

// A regular file's bytes, mapped read-only while the object lives.
class MappedFile {
public:
    MappedFile(int fd, std::size_t size) : size_(size) {
        void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (at == MAP_FAILED)
            return;
        at_ = static_cast<const char*>(at);
        ::madvise(at, size, MADV_WILLNEED);
    }
    ~MappedFile() {
        if (at_)
            ::munmap(const_cast<char*>(at_), size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool mapped() const { return at_ != nullptr; }
    std::string_view text() const { return {at_, size_}; }

    // Gives back the memory of the whole pages inside `part` of text(), which stays readable: a page read again
    // comes back from the file. So the mapping does not add the file's size to the peak memory of the read.
    void release(std::string_view part) const {
        const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
        const auto begin = (std::uintptr_t(part.data()) + page - 1) / page * page;
        const auto end = (std::uintptr_t(part.data()) + part.size()) / page * page;
        if (begin < end)
            ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    }

private:
    const char* at_ = nullptr;
    const std::size_t size_;
};

std::size_t find_text(std::string_view text, std::string_view wanted, std::size_t from) {
    if (from >= text.size())
        return std::string_view::npos;
    const void* at = ::memmem(text.data() + from, text.size() - from, wanted.data(), wanted.size());
    return at ? std::size_t(static_cast<const char*>(at) - text.data()) : std::string_view::npos;
}

std::size_t skip_spaces(std::string_view text, std::size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t'))
        ++at;
    return at;
}

struct Cuts {
    std::size_t listStart = 0;           // just after the list's "["
    std::vector<std::size_t> chunkEnds;  // the commas between chunks, then the end of the text
};

// The "objects" list (the first "objects" key of the text followed by ':' and '[') cut into about `chunks` chunks
// of even size. Nothing when the text has no such list or its items are not separated by a newline.
std::optional<Cuts> find_cuts(std::string_view text, std::size_t from, std::size_t chunks) {
    constexpr std::string_view key = "\"objects\"";
    std::size_t at = find_text(text, key, from);
    if (at == std::string_view::npos)
        return std::nullopt;
    at = skip_spaces(text, at + key.size());
    if (at == text.size() || text[at] != ':')
        return std::nullopt;
    at = skip_spaces(text, at + 1);
    if (at == text.size() || text[at] != '[')
        return std::nullopt;
    Cuts cuts{at + 1, {}};
    const std::size_t firstItem = skip_spaces(text, cuts.listStart);
    const std::string_view separator = text.substr(cuts.listStart, firstItem - cuts.listStart);
    if (firstItem == text.size() || text[firstItem] != '{' || separator.find('\n') == std::string_view::npos)
        return std::nullopt;
    const std::string cut = "," + std::string(separator) + "{";
    const std::size_t step = (text.size() - cuts.listStart) / chunks;
    std::size_t searched = cuts.listStart;  // where no cut was found before
    for (std::size_t k = 1; k < chunks; ++k) {
        const std::size_t comma = find_text(text, cut, std::max(cuts.listStart + step * k, searched));
        if (comma == std::string_view::npos)
            break;
        cuts.chunkEnds.push_back(comma);
        searched = comma + 1;
    }
    cuts.chunkEnds.push_back(text.size());
    return cuts;
}

// The text from the list's "]" on, as the rest of the root object; its root (whose first field is the added
// "objects"), or null on a fault.
const JsonValue* parse_rest(std::string_view rest, std::deque<JsonValue>& values) {
    if (std::memchr(rest.data(), 0, rest.size()))
        return nullptr;
    PieceStream stream{"{\"objects\":[", rest};
    Builder builder(values, true);
    return parse_fast(stream, builder) ? &values.front() : nullptr;
}

// The chunks of the "objects" list, each parsed by whichever thread takes it next: the last chunk first, which
// most often holds the list's end and so lets the calling thread parse the rest meanwhile, then the others in order.
class ChunkReading {
public:
    ChunkReading(const MappedFile& file, const Cuts& cuts, std::deque<std::deque<JsonValue>>& values)
        : file_(file), text_(file.text()), limit_(cuts.chunkEnds.size()) {
        std::size_t begin = cuts.listStart;
        for (const std::size_t end : cuts.chunkEnds) {
            chunks_.push_back({begin, end, &values.emplace_back()});
            begin = end + 1;
        }
    }

    // Parses chunks until none is left or none is needed.
    void work() {
        for (std::size_t k = next_++; k < chunks_.size(); k = next_++) {
            const std::size_t i = k == 0 ? chunks_.size() - 1 : k - 1;
            if (i < limit_.load())
                read(i);
            if (k == 0) {
                lastTaken_ = true;
                lastTaken_.notify_all();
            }
        }
    }

    // Waits until the last chunk was parsed (by a thread in work()); where the list's "]" is when it met it.
    std::optional<std::size_t> last_list_end() const {
        lastTaken_.wait(false);
        const Chunk& last = chunks_.back();
        return last.outcome == Outcome::ends_list ? std::optional(last.listEnd) : std::nullopt;
    }

    // No chunk not yet begun will be needed.
    void stop() { limit_ = 0; }

    // After every thread's work(): the position of the list's "]" and every chunk's list up to it, in order; or
    // false when a chunk up to it failed or none met it.
    bool result(std::size_t& listEnd, std::vector<const JsonValue*>& lists) const {
        for (const Chunk& chunk : chunks_) {
            if (chunk.outcome != Outcome::whole && chunk.outcome != Outcome::ends_list)
                return false;
            lists.push_back(chunk.list);
            if (chunk.outcome == Outcome::ends_list) {
                listEnd = chunk.listEnd;
                return true;
            }
        }
        return false;
    }

private:
    enum class Outcome { not_read, whole, ends_list, fault };
    struct Chunk {
        std::size_t begin, end;  // its text; the comma at `end` belongs to no chunk
        std::deque<JsonValue>* values;
        Outcome outcome = Outcome::not_read;
        const JsonValue* list = nullptr;  // the items, as the items of one list
        std::size_t listEnd = 0;          // ends_list: where the list's "]" is
    };

    void read(std::size_t i) {
        Chunk& chunk = chunks_[i];
        chunk.outcome = Outcome::fault;
        try {
            parse(chunk);
        } catch (...) {  // out of memory: the read in sequence meets it too, and reports it
            chunk.outcome = Outcome::fault;
        }
        file_.release(text_.substr(chunk.begin, chunk.end - chunk.begin));
        if (chunk.outcome != Outcome::whole) {
            // Chunks after this one are either past the list's end or of no use, as this one failed.
            std::size_t limit = limit_.load();
            while (limit > i + 1 && !limit_.compare_exchange_weak(limit, i + 1)) {
            }
        }
    }

    void parse(Chunk& chunk) const {
        const std::string_view text = text_.substr(chunk.begin, chunk.end - chunk.begin);
        PieceStream stream{"[", text, "]"};
        Builder builder(*chunk.values, true);
        builder.enter_objects_field();
        if (!parse_fast<rapidjson::kParseStopWhenDoneFlag>(stream, builder, 0))
            return;
        chunk.list = builder.objects_list();
        const std::size_t taken = stream.Tell();  // just after the "]" that closed the list
        if (taken == text.size() + 2) {
            chunk.outcome = Outcome::whole;
        } else {
            chunk.outcome = Outcome::ends_list;
            chunk.listEnd = chunk.begin + taken - 2;
        }
    }

    const MappedFile& file_;
    const std::string_view text_;
    std::vector<Chunk> chunks_;
    std::atomic<std::size_t> next_{0};  // the next chunk to take, in the order work() takes them
    std::atomic<std::size_t> limit_;    // chunks from it on are not needed
    std::atomic<bool> lastTaken_{false};
};

// Joins the threads it started, however the read ends.
class Workers {
public:
    Workers(ChunkReading& reading, unsigned count) : reading_(reading) {
        threads_.reserve(count);
        try {
            for (unsigned i = 0; i < count; ++i)
                threads_.emplace_back([&reading] { reading.work(); });
        } catch (const std::system_error&) {  // fewer threads: the calling one reads what they would
        }
    }
    ~Workers() {
        reading_.stop();
        join();
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    void join() {
        for (std::thread& thread : threads_)
            thread.join();
        threads_.clear();
    }
    bool any() const { return !threads_.empty(); }

private:
    ChunkReading& reading_;
    std::vector<std::thread> threads_;
};

}  // namespace

// A parallel read's values are most of a large file's tree: they are released on as many threads as read them.
JsonTree::~JsonTree() {
    if (chunkValues_.empty())  // a read in sequence
        return;
    std::atomic<std::size_t> next{0};
    const auto release = [&] {
        for (std::size_t i = next++; i < chunkValues_.size(); i = next++)
            std::deque<JsonValue>().swap(chunkValues_[i]);
    };
    std::vector<std::thread> helpers;
    const std::size_t count = std::min<std::size_t>(usual_parallel_reading().threads, chunkValues_.size());
    try {
        for (std::size_t i = 1; i < count; ++i)
            helpers.emplace_back(release);
    } catch (const std::system_error&) {  // fewer threads: this one releases what they would
    }
    release();
    for (std::thread& helper : helpers)
        helper.join();
}

namespace {

// The processors this thread may run on (taskset, a container's limit), which the threads it starts inherit; the
// machine's when the set cannot be read.
unsigned allowed_processors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return unsigned(CPU_COUNT(&allowed));
    return std::thread::hardware_concurrency();
}

}  // namespace

JsonTree::ParallelReading JsonTree::usual_parallel_reading() {
    return {std::size_t(4) << 20, std::min(allowed_processors(), 8u), 4};
}

std::unique_ptr<JsonTree> JsonTree::read_in_parallel(int fd, const ParallelReading& how) {
    struct stat info {};
    if (how.threads == 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0 ||
        std::size_t(info.st_size) < how.minimumSize)
        return nullptr;
    const MappedFile file(fd, std::size_t(info.st_size));
    if (!file.mapped())
        return nullptr;
    const std::string_view text = file.text();
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    const std::size_t start = text.starts_with(byteOrderMark) ? byteOrderMark.size() : 0;
    const std::optional<Cuts> cuts =
        find_cuts(text, start, std::size_t(how.threads) * std::max(how.chunksPerThread, 1u));
    if (!cuts)
        return nullptr;

    std::unique_ptr<JsonTree> tree(new JsonTree);
    ChunkReading reading(file, *cuts, tree->chunkValues_);
    Workers workers(reading, how.threads - 1);

    const std::string_view head = text.substr(start, cuts->listStart - start);
    PieceStream headStream{head, "]}"};
    Builder builder(tree->values_, true);
    if (!parse_fast(headStream, builder, head.size() - 1) || !builder.objects_list())
        return nullptr;
    // The rest is parsed on this thread, so that its values, all released once the scene is read, are in this
    // thread's heap, where the work after the read reuses their memory.
    if (!workers.any())
        reading.work();
    const std::optional<std::size_t> lastListEnd = reading.last_list_end();
    const JsonValue* rest = nullptr;
    if (lastListEnd)
        rest = parse_rest(text.substr(*lastListEnd), tree->chunkValues_.emplace_back());
    reading.work();
    workers.join();
    std::size_t listEnd = 0;
    std::vector<const JsonValue*> lists;
    if (!reading.result(listEnd, lists))
        return nullptr;
    if (listEnd != lastListEnd)  // the list ended in an earlier chunk
        rest = parse_rest(text.substr(listEnd), tree->chunkValues_.emplace_back());
    if (!rest)
        return nullptr;

    std::vector<const JsonValue*>& items = builder.objects_list()->items;
    std::size_t count = 0;
    for (const JsonValue* list : lists)
        count += list->items.size();
    items.reserve(count);
    for (const JsonValue* list : lists)
        items.insert(items.end(), list->items.begin(), list->items.end());
    JsonValue& root = tree->values_.front();
    root.keys.insert(root.keys.end(), rest->keys.begin() + 1, rest->keys.end());
    root.items.insert(root.items.end(), rest->items.begin() + 1, rest->items.end());
    return tree;
}

}  // namespace uvkhost
