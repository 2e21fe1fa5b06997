#include "json_tree.h"

#include <rapidjson/memorystream.h>
#include <yajl/yajl_parse.h>

#include <cstring>
#include <limits>
#include <memory>

#include "json_builder.h"
#include "json_fast_parse.h"
#include "json_file_stream.h"
#include "scene_file.h"

namespace uvkhost {
namespace {

// The parser of record: every fault throws with the message and path users see.
void parse_checked(std::string_view text, std::deque<JsonValue>& values, bool readsBulk = false) {
    static const yajl_callbacks callbacks = {
        Builder::null, Builder::boolean, nullptr, nullptr, Builder::number, Builder::string,
        Builder::start_map, Builder::key, Builder::close, Builder::start_array, Builder::close,
    };
    Builder builder(values, readsBulk);
    std::unique_ptr<yajl_handle_t, decltype(&yajl_free)> parser(yajl_alloc(&callbacks, nullptr, &builder), &yajl_free);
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
