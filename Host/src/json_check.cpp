/*
 * Validates a JSON text with yajl before any tree is built. A Checker is yajl's context, and its
 * callbacks keep one frame per open array or object, counting an array's items and holding an
 * object's last field name. A callback that finds a fault stores a message led by the path rebuilt
 * from the frames and returns 0, which cancels the parse. check_json then throws that message in
 * place of yajl's own.
 */
#include "json_check.h"

#include <yajl/yajl_parse.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "json_path.h"
#include "scene_file.h"

namespace uvkhost {
namespace {

// Follows the parser's events with one frame per open array or object, so a fault can name its path.
class Checker {
public:
    static const yajl_callbacks callbacks;

    const std::string& failure() const { return failure_; }

private:
    struct Frame {
        bool isArray;
        std::size_t count;  // values begun so far (arrays)
        std::string key;    // the last field name (objects)
    };

    static Checker& of(void* context) { return *static_cast<Checker*>(context); }

    // The path of the value inside the innermost `levels` frames.
    std::string path(std::size_t levels) const {
        std::string out = "$";
        for (std::size_t i = 0; i < levels; ++i) {
            // An array frame's count is one past the current item's index, so frames for key
            // "nodes" then an array with count 3 give "$.nodes[2]".
            if (frames_[i].isArray)
                JsonPath::append_item(out, frames_[i].count - 1);
            else
                JsonPath::append_field(out, frames_[i].key);
        }
        return out;
    }

    int fail(std::size_t levels, const std::string& message) {
        failure_ = path(levels) + ": " + message;
        return 0;
    }

    // Every value event calls this first, so a fault's path already includes the value's own
    // index.
    void begin_value() {
        if (!frames_.empty() && frames_.back().isArray)
            ++frames_.back().count;
    }

    int open(bool isArray) {
        begin_value();
        // Checked after begin_value, so the path names the new container's slot in its parent; at
        // most max_json_depth frames are ever open.
        if (frames_.size() >= max_json_depth)
            return fail(frames_.size(), "nested deeper than " + std::to_string(max_json_depth) + " levels");
        frames_.push_back({isArray, 0, {}});
        return 1;
    }

    static int scalar(void* context) {
        of(context).begin_value();
        return 1;
    }
    static int boolean(void* context, int) { return scalar(context); }
    static int number(void* context, const char*, size_t) { return scalar(context); }
    static int string(void* context, const unsigned char* text, size_t length) {
        Checker& c = of(context);
        c.begin_value();
        if (std::memchr(text, 0, length))
            return c.fail(c.frames_.size(), "a NUL character in the text");
        return 1;
    }
    static int key(void* context, const unsigned char* text, size_t length) {
        Checker& c = of(context);
        // The key is not stored yet, so the path stops at the object holding it.
        if (std::memchr(text, 0, length))
            return c.fail(c.frames_.size() - 1, "a NUL character in a field name");
        c.frames_.back().key.assign(reinterpret_cast<const char*>(text), length);
        return 1;
    }
    static int start_map(void* context) { return of(context).open(false); }
    static int start_array(void* context) { return of(context).open(true); }
    static int close(void* context) {
        of(context).frames_.pop_back();
        return 1;
    }

    std::vector<Frame> frames_;
    std::string failure_;
};

// With the integer and double callbacks null, yajl passes every number as text to number; close
// ends both maps and arrays.
const yajl_callbacks Checker::callbacks = {
    scalar, boolean, nullptr, nullptr, number, string, start_map, key, close, start_array, close,
};

}  // namespace

void check_json(std::string_view text) {
    Checker checker;
    std::unique_ptr<yajl_handle_t, decltype(&yajl_free)> parser(yajl_alloc(&Checker::callbacks, nullptr, &checker),
                                                                &yajl_free);
    yajl_config(parser.get(), yajl_allow_comments, 1);  // as the tree parser allows them
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    yajl_status status = yajl_parse(parser.get(), bytes, text.size());
    if (status == yajl_status_ok)
        status = yajl_complete_parse(parser.get());
    if (status == yajl_status_ok)
        return;
    if (!checker.failure().empty())
        throw SceneFileError(checker.failure());
    // Only a fault yajl found itself reaches here. Its verbose message quotes the text around the
    // fault, and the trailing newlines and spaces are trimmed below.
    unsigned char* error = yajl_get_error(parser.get(), 1, bytes, text.size());
    std::string why = reinterpret_cast<const char*>(error);
    yajl_free_error(parser.get(), error);
    while (!why.empty() && (why.back() == '\n' || why.back() == ' '))
        why.pop_back();
    throw SceneFileError("$: not valid JSON: " + why);
}

}  // namespace uvkhost
