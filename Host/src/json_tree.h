// A scene file's JSON text as a tree, built in one pass of a streaming parser. The text is checked on the way:
// valid syntax (comments allowed, strings valid UTF-8), arrays and objects nested at most max_json_depth deep, no
// NUL character in a string or a field name. A fault throws SceneFileError naming its JSON path. Building and
// releasing the tree follow no recursion, and lists grow geometrically, so both take time linear in the text.
// A fast parser reads first, with the meshes' long lists read into host mesh types as they pass (json_bulk.h).
// When it meets a fault, a text it is stricter about, or a mesh list not of the plain form, the parser of record
// reads the text again with every value generic, so the tree and every fault are what they always were.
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
    std::unique_ptr<JsonBulk> bulk;        // array: a mesh list read whole, and then no items
};

class JsonTree {
public:
    explicit JsonTree(std::string_view text);
    JsonTree(const JsonTree&) = delete;
    JsonTree& operator=(const JsonTree&) = delete;

    // The text of an open file (a leading byte-order mark skipped), read in pieces as it is parsed. Null when the
    // file has a fault, a NUL byte or a mesh list not of the plain form, or cannot be read to its end: the caller
    // then reads it whole, and JsonTree(text) names the fault.
    static std::unique_ptr<JsonTree> read_plain(int fd);

    const JsonValue& root() const { return values_.front(); }

private:
    JsonTree() = default;

    std::deque<JsonValue> values_;  // every value, the root first; items point into it
};

}  // namespace uvkhost
