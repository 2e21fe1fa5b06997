// Arbitrary bytes as a scene file, read on several threads in small chunks, in sequence, and by the parser of
// record alone. A text the fast reads take, the parser of record takes too, and all give the same tree value for
// value; a text the fast parser refuses for its encoding, the parser of record refuses too. A difference aborts.
#include <fcntl.h>
#include <rapidjson/memorystream.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "../tests/json_tree_text.h"
#include "json_fast_parse.h"
#include "json_tree.h"
#include "scene_file.h"

namespace {

// A file of the process's own, rewritten for every input.
const std::string& scratch() {
    static const std::string path = [] {
        char name[] = "/tmp/json-parallel-read-fuzz-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0)
            std::abort();
        ::close(fd);
        std::atexit([] { std::remove(scratch().c_str()); });
        return std::string(name);
    }();
    return path;
}

template <class Read>
std::unique_ptr<uvkhost::JsonTree> read_scratch(Read read) {
    const int fd = ::open(scratch().c_str(), O_RDONLY);
    if (fd < 0)
        std::abort();
    std::unique_ptr<uvkhost::JsonTree> tree = read(fd);
    ::close(fd);
    return tree;
}

std::unique_ptr<uvkhost::JsonTree> of_record(std::string_view text, bool readsBulk) {
    try {
        return uvkhost::JsonTree::parse_of_record(text, readsBulk);
    } catch (const uvkhost::SceneFileError&) {
        return nullptr;
    }
}

// The fast parser refuses the text for its encoding.
bool fast_parser_refuses_encoding(std::string_view text) {
    rapidjson::MemoryStream stream(text.data(), text.size());
    rapidjson::BaseReaderHandler<> events;
    rapidjson::Reader reader;
    reader.Parse<uvkhost::fast_parse_flags>(stream, events);
    return reader.GetParseErrorCode() == rapidjson::kParseErrorStringInvalidEncoding ||
           reader.GetParseErrorCode() == rapidjson::kParseErrorStringUnicodeSurrogateInvalid;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        const int fd = ::open(scratch().c_str(), O_WRONLY | O_TRUNC);
        if (fd < 0 || ::write(fd, data, size) != ssize_t(size))
            std::abort();
        ::close(fd);
    }
    using uvkhost::JsonTree;
    using uvkhost::testing::tree_text;
    const std::unique_ptr<JsonTree> parallel =
        read_scratch([](int fd) { return JsonTree::read_in_parallel(fd, JsonTree::ParallelReading{0, 3, 3}); });
    const std::unique_ptr<JsonTree> inSequence =
        read_scratch([](int fd) { return JsonTree::read_plain(fd, JsonTree::ParallelReading{SIZE_MAX, 1, 1}); });
    if (parallel && tree_text(parallel.get()) != tree_text(inSequence.get()))
        std::abort();

    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (text.starts_with("\xEF\xBB\xBF"))  // which the file reads skip
        text.remove_prefix(3);
    const bool recordTakes = of_record(text, false) != nullptr;
    if (inSequence && (!recordTakes || tree_text(of_record(text, true).get()) != tree_text(inSequence.get())))
        std::abort();
    if (recordTakes && fast_parser_refuses_encoding(text))
        std::abort();
    return 0;
}
