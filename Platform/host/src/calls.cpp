#include "host/testing/calls.h"

#include <cstdarg>
#include <cstdio>

#include "hoststub_log.h"

namespace hoststub {
namespace {

struct Record {
    bool on = false;
    std::vector<std::string> calls;
};

Record& state() {
    static Record r;
    return r;
}

}  // namespace

bool recording() { return state().on; }

void record(const std::string& call) {
    if (state().on)
        state().calls.push_back(call);
}

void recordf(const char* format, ...) {
    if (!state().on)
        return;
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    state().calls.emplace_back(buffer);
}

namespace testing {

void record_calls(bool on) { state().on = on; }
const std::vector<std::string>& calls() { return state().calls; }
void clear_calls() { state().calls.clear(); }
void note_call(const std::string& call) { record(call); }

}  // namespace testing
}  // namespace hoststub
