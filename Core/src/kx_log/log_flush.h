// Whether some file output of the log takes messages of a module and level. Without the log's initialisation
// (as in this system) there are no outputs and the answer is 0.
#pragma once

#include <cstdint>

int kx_log_flush(const char* module, std::uint32_t level);
