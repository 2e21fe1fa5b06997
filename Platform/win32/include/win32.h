// The Win32 stand-in: what the system calls of Win32 and the C runtime, implemented over POSIX.
// System code includes this header (or one of win32/*.h), never a platform header.
#pragma once

#include "win32/com.h"
#include "win32/console.h"
#include "win32/debug.h"
#include "win32/dialogs.h"
#include "win32/display.h"
#include "win32/dll_main.h"
#include "win32/drives.h"
#include "win32/errors.h"
#include "win32/file_mapping.h"
#include "win32/file_time.h"
#include "win32/files.h"
#include "win32/format_message.h"
#include "win32/message_box.h"
#include "win32/shell.h"
#include "win32/sync.h"
#include "win32/text.h"
#include "win32/threads.h"
#include "win32/time.h"
#include "win32/types.h"
#include "win32/window.h"
