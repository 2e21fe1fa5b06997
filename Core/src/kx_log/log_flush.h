// Whether some file output of the log takes messages of a module and level. Without the log's initialisation
// (as in this system) the answer is 0. Once initialised and after a set-output command, the question goes
// through the writer queue and the caller waits until whoever takes it from there answers.
#pragma once

#include <cstdint>

int kx_log_flush(const char* module, std::uint32_t level);
