#include "win32/stacktrace.h"

#include <atomic>
#include <boost/stacktrace.hpp>

#include "win32/testing/stacktrace.h"

namespace {

std::atomic<bool> enabled{true};

}  // namespace

std::string win32stub::current_stacktrace(std::size_t skip, std::size_t max_depth) {
    if (!enabled || max_depth == 0)
        return {};
    return boost::stacktrace::to_string(boost::stacktrace::stacktrace(skip + 1, max_depth));
}

void win32stub::testing::enable_stacktraces(bool on) {
    enabled = on;
}
