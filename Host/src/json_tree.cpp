#include "json_tree.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <yajl/yajl_parse.h>

#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "json_file_stream.h"
#include "json_path.h"
#include "scene_file.h"

namespace uvkhost {
namespace {

// Builds the tree from the parser's events; `open_` holds the arrays and objects not yet closed, innermost last.
class Builder {
public:
    static const yajl_callbacks callbacks;

    Builder(std::deque<JsonValue>& values, bool readsBulk) : values_(values), readsBulk_(readsBulk) {}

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

    // $.objects[i].verts and .faces, $.objects[i].maps[j].verts and .faces.
    std::optional<BulkKind> bulk_here() const {
        const auto field_of = [&](std::size_t level, std::string_view name) {
            return open_[level]->kind == JsonValue::Kind::object && open_[level]->keys.back() == name;
        };
        const auto item_of = [&](std::size_t level) {
            return open_[level]->kind == JsonValue::Kind::array && open_[level + 1]->kind == JsonValue::Kind::object;
        };
        const std::size_t depth = open_.size();
        if ((depth != 3 && depth != 5) || !field_of(0, "objects") || !item_of(1))
            return std::nullopt;
        if (depth == 5 && (!field_of(2, "maps") || !item_of(3)))
            return std::nullopt;
        const std::string_view field = open_.back()->keys.back();
        if (field == "verts")
            return BulkKind::points;
        if (field == "faces")
            return depth == 3 ? BulkKind::mesh_faces : BulkKind::map_faces;
        return std::nullopt;
    }

    // Gives the event to the bulk list being read, if any: `accepted` says whether the list took it; a list not
    // of the plain form stops the parse.
    template <class Event>
    bool to_bulk(Event event, int& accepted) {
        if (!bulk_.reading())
            return false;
        accepted = event(bulk_);
        if (accepted && !bulk_.reading())
            bulkValue_->bulk = std::make_unique<JsonBulk>(bulk_.take());
        return true;
    }

    int open(JsonValue::Kind kind) {
        if (kind == JsonValue::Kind::array && readsBulk_)
            if (const std::optional<BulkKind> bulk = bulk_here()) {
                bulkValue_ = &add(kind);
                bulk_.start(*bulk);
                return 1;
            }
        JsonValue& value = add(kind);
        if (open_.size() >= max_json_depth)
            return fail(open_.size(), "nested deeper than " + std::to_string(max_json_depth) + " levels");
        open_.push_back(&value);
        return 1;
    }

public:
    // The parser's events; each answers 0 to stop the parse.
    static int null(void* context) {
        int accepted = 0;
        if (of(context).to_bulk([](BulkReader& r) { return r.other(); }, accepted))
            return accepted;
        of(context).add(JsonValue::Kind::null);
        return 1;
    }
    static int boolean(void* context, int truth) {
        int accepted = 0;
        if (of(context).to_bulk([](BulkReader& r) { return r.other(); }, accepted))
            return accepted;
        of(context).add(JsonValue::Kind::boolean).truth = truth != 0;
        return 1;
    }
    static int number(void* context, const char* text, size_t length) {
        int accepted = 0;
        if (of(context).to_bulk([&](BulkReader& r) { return r.number({text, length}); }, accepted))
            return accepted;
        of(context).add(JsonValue::Kind::number).text.assign(text, length);
        return 1;
    }
    static int string(void* context, const unsigned char* text, size_t length) {
        Builder& b = of(context);
        int accepted = 0;
        if (b.to_bulk([](BulkReader& r) { return r.other(); }, accepted))
            return accepted;
        b.add(JsonValue::Kind::string).text.assign(reinterpret_cast<const char*>(text), length);
        if (std::memchr(text, 0, length))
            return b.fail(b.open_.size(), "a NUL character in the text");
        return 1;
    }
    static int key(void* context, const unsigned char* text, size_t length) {
        Builder& b = of(context);
        int accepted = 0;
        if (b.to_bulk([&](BulkReader& r) { return r.key({reinterpret_cast<const char*>(text), length}); }, accepted))
            return accepted;
        if (std::memchr(text, 0, length))
            return b.fail(b.open_.size() - 1, "a NUL character in a field name");
        b.open_.back()->keys.emplace_back(reinterpret_cast<const char*>(text), length);
        return 1;
    }
    static int start_map(void* context) {
        int accepted = 0;
        if (of(context).to_bulk([](BulkReader& r) { return r.open_object(); }, accepted))
            return accepted;
        return of(context).open(JsonValue::Kind::object);
    }
    static int start_array(void* context) {
        int accepted = 0;
        if (of(context).to_bulk([](BulkReader& r) { return r.open_array(); }, accepted))
            return accepted;
        return of(context).open(JsonValue::Kind::array);
    }
    static int close(void* context) {
        int accepted = 0;
        if (of(context).to_bulk([](BulkReader& r) { return r.close(); }, accepted))
            return accepted;
        of(context).open_.pop_back();
        return 1;
    }

private:
    std::deque<JsonValue>& values_;
    const bool readsBulk_;
    std::vector<JsonValue*> open_;
    BulkReader bulk_;                 // the mesh list being read, if any
    JsonValue* bulkValue_ = nullptr;  // its value in the tree
    std::string failure_;
};

const yajl_callbacks Builder::callbacks = {
    null, boolean, nullptr, nullptr, number, string, start_map, key, close, start_array, close,
};

// The parser of record: every fault throws with the message and path users see.
void parse_checked(std::string_view text, std::deque<JsonValue>& values) {
    Builder builder(values, false);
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

// The same events from a faster parser, which accepts no more than the parser of record: it is stricter about
// encodings, and text with a NUL byte, which it would take for the end, never reaches it. False on any fault or
// refused mesh list: the tree is then partial.
template <class Stream>
bool parse_fast(Stream& stream, std::deque<JsonValue>& values) {
    struct Events : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Events> {
        Builder& b;
        explicit Events(Builder& builder) : b(builder) {}
        static const unsigned char* bytes(const char* text) { return reinterpret_cast<const unsigned char*>(text); }
        bool Null() { return Builder::null(&b); }
        bool Bool(bool truth) { return Builder::boolean(&b, truth); }
        bool RawNumber(const char* text, rapidjson::SizeType length, bool) { return Builder::number(&b, text, length); }
        bool String(const char* text, rapidjson::SizeType length, bool) {
            return Builder::string(&b, bytes(text), length);
        }
        bool Key(const char* text, rapidjson::SizeType length, bool) { return Builder::key(&b, bytes(text), length); }
        bool StartObject() { return Builder::start_map(&b); }
        bool EndObject(rapidjson::SizeType) { return Builder::close(&b); }
        bool StartArray() { return Builder::start_array(&b); }
        bool EndArray(rapidjson::SizeType) { return Builder::close(&b); }
    };
    Builder builder(values, true);
    Events events(builder);
    rapidjson::Reader reader;
    constexpr unsigned flags = rapidjson::kParseCommentsFlag | rapidjson::kParseIterativeFlag |
                               rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
    return !reader.Parse<flags>(stream, events).IsError();
}

}  // namespace

JsonTree::JsonTree(std::string_view text) {
    rapidjson::MemoryStream stream(text.data(), text.size());
    const bool plain = text.size() <= std::numeric_limits<rapidjson::SizeType>::max() &&
                       !std::memchr(text.data(), 0, text.size()) && parse_fast(stream, values_);
    if (!plain) {
        values_.clear();
        parse_checked(text, values_);
    }
}

std::unique_ptr<JsonTree> JsonTree::read_plain(int fd) {
    std::unique_ptr<JsonTree> tree(new JsonTree);
    JsonFileStream stream(fd);
    if (!parse_fast(stream, tree->values_) || !stream.whole())
        return nullptr;
    return tree;
}

}  // namespace uvkhost
