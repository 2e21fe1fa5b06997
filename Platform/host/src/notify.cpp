/*
 * Keeps one process-wide list of notification handlers, each a (proc, param, code) triple, and
 * calls the ones registered for a code when that code is broadcast. Registering returns 0 for a
 * null proc or for a triple that is already listed. Unregistering removes the one matching triple.
 * A broadcast walks a copy of the list and checks each entry against the live list before calling
 * it.
 */
#include "host/notify.h"

#include <algorithm>
#include <vector>

#include "hoststub_log.h"

namespace {

struct Registration {
    NOTIFYPROC proc;
    void* param;
    int code;
    bool operator==(const Registration&) const = default;
};

std::vector<Registration>& registrations() {
    static std::vector<Registration> list;
    return list;
}

}  // namespace

int RegisterNotification(NOTIFYPROC proc, void* param, int code) {
    hoststub::recordf("RegisterNotification(%d)", code);
    auto& list = registrations();
    const Registration r{proc, param, code};
    if (!proc || std::find(list.begin(), list.end(), r) != list.end())
        return 0;
    list.push_back(r);
    return 1;
}

int UnRegisterNotification(NOTIFYPROC proc, void* param, int code) {
    hoststub::recordf("UnRegisterNotification(%d)", code);
    auto& list = registrations();
    auto it = std::find(list.begin(), list.end(), Registration{proc, param, code});
    if (it == list.end())
        return 0;
    list.erase(it);
    return 1;
}

void BroadcastNotification(int code, void* callParam) {
    // A handler may unregister itself: walk a copy.
    const auto list = registrations();
    for (const auto& r : list) {
        // An entry removed by an earlier handler in the same broadcast is skipped. An entry added
        // during the broadcast is not called, because the copy was taken before it was added.
        if (r.code != code || std::find(registrations().begin(), registrations().end(), r) == registrations().end())
            continue;
        NotifyInfo info{code, callParam};
        r.proc(r.param, &info);
    }
}
