// The file layer's messages: level ERROR under the module "KXCORESTATIC". Thread-safe (the log is).
#pragma once

#include <cstdarg>

namespace kxvfs {

void log_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_error_v(const char* format, va_list arguments);

}  // namespace kxvfs
