// A scene file's JSON text as a tree, built in one pass of a streaming parser. The text is checked on the way:
// valid syntax (comments allowed), strings Unicode (valid UTF-8, surrogate escapes in pairs) without a NUL
// character, arrays and objects nested at most max_json_depth deep. A fault throws SceneFileError naming its JSON
// path. Building and releasing the tree follow no recursion, and lists grow geometrically, so both take time
// linear in the text.
// A fast parser reads first, with the meshes' long lists and the nodes' transforms read into host types as they
// pass (json_bulk.h).
// When it meets a fault, a text it is stricter about, or such a list not of the plain form, the parser of record
// reads the text again with every value generic, so the tree and every fault are what they always were.
// A large file's items of the root's "objects" list are read on several threads (json_tree_parallel.cpp), with the
// same tree as the read in sequence gives.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json_bulk.h"

namespace uvkhost {

// Enough for nodes and sub-materials nested about 5,000 levels, with their fields.
inline constexpr std::size_t max_json_depth = 10000;

struct JsonValue {
    enum class Kind { null, boolean, number, string, array, object };

    Kind kind = Kind::null;
    bool truth = false;                    // boolean
    std::string text;                      // string: its content; number: as written
    std::vector<std::string> keys;         // object: field names, in order
    std::vector<const JsonValue*> items;   // array: items; object: the value of each key
    std::unique_ptr<JsonBulk> bulk;        // array: a list read whole (json_bulk.h), and then no items
};

class JsonTree {
public:
    explicit JsonTree(std::string_view text);
    ~JsonTree();
    JsonTree(const JsonTree&) = delete;
    JsonTree& operator=(const JsonTree&) = delete;

    // When a file is read on several threads.
    struct ParallelReading {
        std::size_t minimumSize;   // smaller files are read in sequence
        unsigned threads;          // the calling one included
        unsigned chunksPerThread;  // the "objects" list is cut into threads * chunksPerThread chunks at most
    };
    static ParallelReading usual_parallel_reading();

    // The text of an open file (a leading byte-order mark skipped), read in pieces as it is parsed. Null when the
    // file has a fault, a NUL byte or a mesh list not of the plain form, or cannot be read to its end: the caller
    // then reads it whole, and JsonTree(text) names the fault.
    static std::unique_ptr<JsonTree> read_plain(int fd, const ParallelReading& how = usual_parallel_reading());
    // A regular file of at least how.minimumSize bytes, mapped and its "objects" items read on several threads. Null
    // when the file is not of the form this read takes, or on any fault: read_plain then reads it in sequence. The
    // file's offset does not move.
    static std::unique_ptr<JsonTree> read_in_parallel(int fd, const ParallelReading& how);

    // The parser of record alone, on a whole text: its tree, or SceneFileError naming the fault. The reads above
    // take no text it refuses and give its tree; with `readsBulk` it holds the lists read whole as they do (a list
    // not of their plain form is then a fault too). For comparing the reads with it.
    static std::unique_ptr<JsonTree> parse_of_record(std::string_view text, bool readsBulk = false);

    const JsonValue& root() const { return values_.front(); }

private:
    JsonTree() = default;

    std::deque<JsonValue> values_;  // every value, the root first; items point into it
    // A parallel read's values of the "objects" items and of the text after their list, one deque a piece.
    std::deque<std::deque<JsonValue>> chunkValues_;
};

}  // namespace uvkhost
