// How the writer hands on a queued message: written like a message of a log without writer (file outputs,
// debugger, console), then shown to the callbacks, then its record is released. Takes the record.
#pragma once

#include "kx_log/record.h"

void kx_log_deliver(KxLogRecord* record);
