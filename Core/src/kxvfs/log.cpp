/*
 * log_error packs its variable arguments into a va_list and forwards them through log_error_v to
 * kx_log_vprintf.
 */
#include "kxvfs/log.h"

#include "kx_log/log.h"

namespace kxvfs {

void log_error_v(const char* format, va_list arguments) {
    kx_log_vprintf("KXCORESTATIC", KX_LOG_ERROR, format, arguments);
}

void log_error(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    log_error_v(format, arguments);
    va_end(arguments);
}

}  // namespace kxvfs
