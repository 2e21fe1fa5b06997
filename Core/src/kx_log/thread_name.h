// The calling thread's name for log lines: its description, else its id in decimal. Computed once per thread.
#pragma once

namespace kx_log {

const char* current_thread_name();

}  // namespace kx_log
