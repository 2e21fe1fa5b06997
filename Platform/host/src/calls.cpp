#include "host/testing/calls.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "hoststub_log.h"

namespace hoststub {
namespace {

struct Record {
    bool on = false;
    std::string only;  // the start of the calls kept; empty keeps all
    std::vector<std::string> calls;
};

Record& state() {
    static Record r;
    return r;
}

void keep(std::string_view call) {
    if (call.starts_with(state().only))
        state().calls.emplace_back(call);
}

}  // namespace

bool recording() { return state().on; }

void record(const std::string& call) {
    if (state().on)
        keep(call);
}

void recordf(const char* format, ...) {
    if (!state().on)
        return;
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    keep(buffer);
}

namespace testing {

void record_calls(bool on, std::string only) {
    state().on = on;
    state().only = std::move(only);
}
const std::vector<std::string>& calls() { return state().calls; }
void clear_calls() { state().calls.clear(); }
void note_call(const std::string& call) { record(call); }

}  // namespace testing
}  // namespace hoststub
