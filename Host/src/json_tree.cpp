#include "json_tree.h"

#include <yajl/yajl_parse.h>

#include <cstring>
#include <memory>

#include "json_path.h"
#include "scene_file.h"

namespace uvkhost {
namespace {

// Builds the tree from the parser's events; `open_` holds the arrays and objects not yet closed, innermost last.
class Builder {
public:
    static const yajl_callbacks callbacks;

    explicit Builder(std::deque<JsonValue>& values) : values_(values) {}

    const std::string& failure() const { return failure_; }

private:
    static Builder& of(void* context) { return *static_cast<Builder*>(context); }

    // The path of the value last added inside the outermost `levels` open values.
    std::string path(std::size_t levels) const {
        std::string out = "$";
        for (std::size_t i = 0; i < levels; ++i) {
            if (open_[i]->kind == JsonValue::Kind::array)
                JsonPath::append_item(out, open_[i]->items.size() - 1);
            else
                JsonPath::append_field(out, open_[i]->keys.back());
        }
        return out;
    }

    int fail(std::size_t levels, const std::string& message) {
        failure_ = path(levels) + ": " + message;
        return 0;
    }

    JsonValue& add(JsonValue::Kind kind) {
        JsonValue& value = values_.emplace_back();
        value.kind = kind;
        if (!open_.empty())
            open_.back()->items.push_back(&value);
        return value;
    }

    int open(JsonValue::Kind kind) {
        JsonValue& value = add(kind);
        if (open_.size() >= max_json_depth)
            return fail(open_.size(), "nested deeper than " + std::to_string(max_json_depth) + " levels");
        open_.push_back(&value);
        return 1;
    }

    static int null(void* context) {
        of(context).add(JsonValue::Kind::null);
        return 1;
    }
    static int boolean(void* context, int truth) {
        of(context).add(JsonValue::Kind::boolean).truth = truth != 0;
        return 1;
    }
    static int number(void* context, const char* text, size_t length) {
        of(context).add(JsonValue::Kind::number).text.assign(text, length);
        return 1;
    }
    static int string(void* context, const unsigned char* text, size_t length) {
        Builder& b = of(context);
        b.add(JsonValue::Kind::string).text.assign(reinterpret_cast<const char*>(text), length);
        if (std::memchr(text, 0, length))
            return b.fail(b.open_.size(), "a NUL character in the text");
        return 1;
    }
    static int key(void* context, const unsigned char* text, size_t length) {
        Builder& b = of(context);
        if (std::memchr(text, 0, length))
            return b.fail(b.open_.size() - 1, "a NUL character in a field name");
        b.open_.back()->keys.emplace_back(reinterpret_cast<const char*>(text), length);
        return 1;
    }
    static int start_map(void* context) { return of(context).open(JsonValue::Kind::object); }
    static int start_array(void* context) { return of(context).open(JsonValue::Kind::array); }
    static int close(void* context) {
        of(context).open_.pop_back();
        return 1;
    }

    std::deque<JsonValue>& values_;
    std::vector<JsonValue*> open_;
    std::string failure_;
};

const yajl_callbacks Builder::callbacks = {
    null, boolean, nullptr, nullptr, number, string, start_map, key, close, start_array, close,
};

}  // namespace

JsonTree::JsonTree(std::string_view text) {
    Builder builder(values_);
    std::unique_ptr<yajl_handle_t, decltype(&yajl_free)> parser(yajl_alloc(&Builder::callbacks, nullptr, &builder),
                                                                &yajl_free);
    yajl_config(parser.get(), yajl_allow_comments, 1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    yajl_status status = yajl_parse(parser.get(), bytes, text.size());
    if (status == yajl_status_ok)
        status = yajl_complete_parse(parser.get());
    if (status == yajl_status_ok)
        return;
    if (!builder.failure().empty())
        throw SceneFileError(builder.failure());
    unsigned char* error = yajl_get_error(parser.get(), 1, bytes, text.size());
    std::string why = reinterpret_cast<const char*>(error);
    yajl_free_error(parser.get(), error);
    while (!why.empty() && (why.back() == '\n' || why.back() == ' '))
        why.pop_back();
    throw SceneFileError("$: not valid JSON: " + why);
}

}  // namespace uvkhost
