// Arbitrary bytes as a scene file, read on several threads in small chunks and in sequence: when the parallel read
// takes the file, both trees must be equal value for value. A difference aborts.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "../tests/json_tree_text.h"
#include "json_tree.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        const int fd = ::open(scratch().c_str(), O_WRONLY | O_TRUNC);
        if (fd < 0 || ::write(fd, data, size) != ssize_t(size))
            std::abort();
        ::close(fd);
    }
    using uvkhost::JsonTree;
    const std::unique_ptr<JsonTree> parallel =
        read_scratch([](int fd) { return JsonTree::read_in_parallel(fd, JsonTree::ParallelReading{0, 3, 3}); });
    if (!parallel)
        return 0;
    const std::unique_ptr<JsonTree> inSequence =
        read_scratch([](int fd) { return JsonTree::read_plain(fd, JsonTree::ParallelReading{SIZE_MAX, 1, 1}); });
    if (uvkhost::testing::tree_text(parallel.get()) != uvkhost::testing::tree_text(inSequence.get()))
        std::abort();
    return 0;
}
