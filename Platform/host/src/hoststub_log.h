// The stand-in's record of host calls (see host/testing/calls.h).
#pragma once

#include <string>

namespace hoststub {

bool recording();
void record(const std::string& call);
// printf-style form; formats only while recording.
void recordf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace hoststub
