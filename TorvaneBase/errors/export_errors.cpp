#include "errors/export_errors.h"

#include <cstdarg>

#include "kx_log/log.h"

kx::vector<std::string>& exportErrorList() {
    static kx::vector<std::string> list;
    return list;
}

void logExportError(const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    kx_vsnprintf(message, sizeof message, format, args);
    va_end(args);
    kx_log_write("TORVANE", KX_LOG_ERROR, message);
    exportErrorList().push_back(message);
}
