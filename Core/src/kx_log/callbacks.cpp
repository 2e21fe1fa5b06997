#include "kx_log/callbacks.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "kx/critical_section.h"
#include "kx_log/config.h"

namespace {

struct Callbacks {
    kx::CriticalSection lock;
    std::vector<std::pair<KxLogCallback, void*>> table;
    bool in_callback = false;  // only the thread holding the lock reads or sets it
};

Callbacks& callbacks() {
    static Callbacks* instance = new Callbacks;  // never destroyed: messages may come from static destructors
    return *instance;
}

}  // namespace

void kx_log_add_callback(KxLogCallback callback, void* user_data) {
    Callbacks& c = callbacks();
    std::lock_guard lock(c.lock);
    c.table.emplace_back(callback, user_data);
}

void kx_log_remove_callback(KxLogCallback callback, void* user_data) {
    Callbacks& c = callbacks();
    std::lock_guard lock(c.lock);
    auto found = std::find(c.table.begin(), c.table.end(), std::make_pair(callback, user_data));
    if (found != c.table.end())
        c.table.erase(found);
}

void kx_log_run_callbacks(const KxLogRecord& record) {
    Callbacks& c = callbacks();
    std::lock_guard lock(c.lock);
    // The lock is re-entrant: a callback that logs would come back here.
    if (c.in_callback || c.table.empty())
        return;
    KxLogMessageView view{record.time,
                          record.module.text,
                          record.text.c_str(),
                          record.level,
                          record.reserved,
                          static_cast<double>(kx_log_config().base_time) + record.time,
                          record.thread.text};
    struct Inside {
        bool& flag;
        explicit Inside(bool& f) : flag(f) { flag = true; }
        ~Inside() { flag = false; }
    } inside(c.in_callback);
    for (const auto& [callback, user_data] : std::vector(c.table))  // a copy: callbacks may unregister
        callback(view, user_data);
}
