/*
 * Disposes of a writer command that will not be carried out. Set-output and backup commands are
 * deleted as their own type, while a query's caller owns it, so only its event is set.
 */
#include "kx_log/commands.h"

#include "win32/sync.h"

void kx_log_discard_command(KxLogEntry* entry) {
    switch (entry->kind) {
    case KX_LOG_SET_OUTPUT:
        delete static_cast<KxLogSetOutputCommand*>(entry);
        break;
    case KX_LOG_BACKUP:
        delete static_cast<KxLogBackupCommand*>(entry);
        break;
    case KX_LOG_QUERY:
        SetEvent(static_cast<KxLogQueryCommand*>(entry)->event);
        break;
    // Message records and unknown kinds are left alone.
    default:
        break;
    }
}
