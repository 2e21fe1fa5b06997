// The export error list: every problem an export finds, in the order reported, duplicates kept. Any entry stops
// the file from being written; the errors dialog shows and empties the list. Host user-interface thread only
// (only the list's first-use construction is thread-safe).
#pragma once

#include <string>

#include "kx/containers.h"
#include "kx/format.h"

kx::vector<std::string>& exportErrorList();

// Formats printf-style (cut to 1023 characters), logs the text as an ERROR of "TORVANE" and appends it to the
// list. Ready text goes through the format "%s" so that a '%' in it stays literal.
void logExportError(const char* format, ...) KX_PRINTF_FORMAT(1, 2);
