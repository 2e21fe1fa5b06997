// Broadcast notifications: plug-ins register a function for a code; the host calls every function registered for
// that code, in registration order, with the registered parameter. Host user-interface thread only.
#pragma once

#include "host/types.h"

struct NotifyInfo {
    int intcode;
    void* callParam;
};

using NOTIFYPROC = void (*)(void* param, NotifyInfo* info);

inline constexpr int NOTIFY_SELECTIONSET_CHANGED = 18;

// Registering the same (proc, param, code) again is refused (0); otherwise 1.
HOSTSTUB_API int RegisterNotification(NOTIFYPROC proc, void* param, int code);
// 1 when the registration existed.
HOSTSTUB_API int UnRegisterNotification(NOTIFYPROC proc, void* param, int code);
HOSTSTUB_API void BroadcastNotification(int code, void* callParam = nullptr);
