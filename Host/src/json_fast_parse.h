// The fast parser's pass over a stream into a Builder (json_builder.h). It accepts no more than the parser of
// record: it is stricter about encodings, and text with a NUL byte, which it would take for the end, must never
// reach it.
#pragma once

#include <rapidjson/reader.h>

#include <cstddef>

#include "json_builder.h"

namespace uvkhost {

inline constexpr std::size_t no_position = std::size_t(-1);

// Comments as the parser of record allows them, strings checked as UTF-8, numbers as written.
inline constexpr unsigned fast_parse_flags = rapidjson::kParseCommentsFlag | rapidjson::kParseIterativeFlag |
                                             rapidjson::kParseValidateEncodingFlag |
                                             rapidjson::kParseNumbersAsStringsFlag;

// False on any fault or refused mesh list: the tree is then partial. `moreFlags` adds to the parser's flags. The
// array whose '[' the stream holds at `objectsListAt` (a Tell() of it) is opened by Builder::open_objects_list().
template <unsigned moreFlags = 0, class Stream>
bool parse_fast(Stream& stream, Builder& builder, std::size_t objectsListAt = no_position) {
    struct Events : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Events> {
        Builder& b;
        Stream& stream;
        const std::size_t objectsListAt;
        Events(Builder& builder, Stream& s, std::size_t at) : b(builder), stream(s), objectsListAt(at) {}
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
        // The parser calls this before it takes the '[', and then takes one character without looking at it. So
        // where a list was read whole from the stream's text (json_bulk.h), the stream is left at the character
        // before the list's ']', and the parser goes on as after an empty list.
        bool StartArray() {
            if (stream.Tell() == objectsListAt)
                return b.open_objects_list();
            if (!Builder::start_array(&b))
                return false;
            if constexpr (requires { stream.ahead(); })
                if (const std::size_t length = b.read_opened_list(stream.ahead()))
                    stream.skip(length - 2);
            return true;
        }
        bool EndArray(rapidjson::SizeType) { return Builder::close(&b); }
    };
    Events events(builder, stream, objectsListAt);
    rapidjson::Reader reader;
    return !reader.Parse<fast_parse_flags | moreFlags>(stream, events).IsError();
}

}  // namespace uvkhost
