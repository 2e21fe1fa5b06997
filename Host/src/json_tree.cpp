#include "json_tree.h"

#include <rapidjson/memorystream.h>
#include <yajl/yajl_parse.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "json_builder.h"
#include "json_fast_parse.h"
#include "json_file_stream.h"
#include "json_unicode.h"
#include "scene_file.h"

namespace uvkhost {
namespace {

// The parser of record's events. It decodes an unpaired surrogate escape to other characters, so a string that
// might hold one is checked as written too.
class RecordEvents {
public:
    RecordEvents(std::deque<JsonValue>& values, bool readsBulk, std::string_view text)
        : builder(values, readsBulk), text_(text) {}

    Builder builder;
    yajl_handle parser = nullptr;

    static const yajl_callbacks callbacks;

private:
    static RecordEvents& of(void* context) { return *static_cast<RecordEvents*>(context); }
    static std::string_view view(const unsigned char* text, size_t length) {
        return {reinterpret_cast<const char*>(text), length};
    }

    // Whether the string just read pairs its surrogate escapes. Its decoded text shows a '?' for a high half
    // alone, and bytes of 0x80 and up for any other such escape.
    bool surrogates_paired(std::string_view decoded) const {
        if (std::all_of(decoded.begin(), decoded.end(), [](char c) { return c != '?' && (c & 0x80) == 0; }))
            return true;
        // The parser stands just after the string's closing quote; its opening quote is the first one before it
        // with an even count of backslashes before it, since inside a string a quote is escaped and outside one
        // no backslash stands before a quote.
        const std::size_t close = yajl_get_bytes_consumed(parser) - 1;
        std::size_t open = close;
        for (;;) {
            open = text_.rfind('"', open - 1);
            std::size_t backslashes = 0;
            while (backslashes < open && text_[open - 1 - backslashes] == '\\')
                ++backslashes;
            if (backslashes % 2 == 0)
                return uvkhost::surrogates_paired(text_.substr(open + 1, close - open - 1));
        }
    }

    static int string(void* context, const unsigned char* text, size_t length) {
        RecordEvents& events = of(context);
        return events.builder.string_value(view(text, length), events.surrogates_paired(view(text, length)));
    }
    static int key(void* context, const unsigned char* text, size_t length) {
        RecordEvents& events = of(context);
        return events.builder.field_name(view(text, length), events.surrogates_paired(view(text, length)));
    }

    const std::string_view text_;
};

const yajl_callbacks RecordEvents::callbacks = {
    [](void* c) { return Builder::null(&of(c).builder); },
    [](void* c, int truth) { return Builder::boolean(&of(c).builder, truth); },
    nullptr,
    nullptr,
    [](void* c, const char* text, size_t length) { return Builder::number(&of(c).builder, text, length); },
    RecordEvents::string,
    [](void* c) { return Builder::start_map(&of(c).builder); },
    RecordEvents::key,
    [](void* c) { return Builder::close(&of(c).builder); },
    [](void* c) { return Builder::start_array(&of(c).builder); },
    [](void* c) { return Builder::close(&of(c).builder); },
};

// The parser of record: every fault throws with the message and path users see. It checks strings as the events
// do, not as its own check, which is weaker and names no path.
void parse_checked(std::string_view text, std::deque<JsonValue>& values, bool readsBulk = false) {
    RecordEvents events(values, readsBulk, text);
    std::unique_ptr<yajl_handle_t, decltype(&yajl_free)> parser(yajl_alloc(&RecordEvents::callbacks, nullptr, &events),
                                                                &yajl_free);
    events.parser = parser.get();
    yajl_config(parser.get(), yajl_allow_comments, 1);
    yajl_config(parser.get(), yajl_dont_validate_strings, 1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    yajl_status status = yajl_parse(parser.get(), bytes, text.size());
    if (status == yajl_status_ok)
        status = yajl_complete_parse(parser.get());
    if (status == yajl_status_ok)
        return;
    if (!events.builder.failure().empty())
        throw SceneFileError(events.builder.failure());
    unsigned char* error = yajl_get_error(parser.get(), 1, bytes, text.size());
    std::string why = reinterpret_cast<const char*>(error);
    yajl_free_error(parser.get(), error);
    while (!why.empty() && (why.back() == '\n' || why.back() == ' '))
        why.pop_back();
    throw SceneFileError("$: not valid JSON: " + why);
}

template <class Stream>
bool parse_fast_into(Stream& stream, std::deque<JsonValue>& values) {
    Builder builder(values, true);
    return parse_fast(stream, builder);
}

}  // namespace

JsonTree::JsonTree(std::string_view text) {
    rapidjson::MemoryStream stream(text.data(), text.size());
    const bool plain = text.size() <= std::numeric_limits<rapidjson::SizeType>::max() &&
                       !std::memchr(text.data(), 0, text.size()) && parse_fast_into(stream, values_);
    if (!plain) {
        values_.clear();
        parse_checked(text, values_);
    }
}

std::unique_ptr<JsonTree> JsonTree::parse_of_record(std::string_view text, bool readsBulk) {
    std::unique_ptr<JsonTree> tree(new JsonTree);
    parse_checked(text, tree->values_, readsBulk);
    return tree;
}

std::unique_ptr<JsonTree> JsonTree::read_plain(int fd, const ParallelReading& how) {
    if (std::unique_ptr<JsonTree> tree = read_in_parallel(fd, how))
        return tree;
    std::unique_ptr<JsonTree> tree(new JsonTree);
    JsonFileStream stream(fd);
    if (!parse_fast_into(stream, tree->values_) || !stream.whole())
        return nullptr;
    return tree;
}

}  // namespace uvkhost
