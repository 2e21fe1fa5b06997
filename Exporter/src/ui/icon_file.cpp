#include "ui/icon_file.h"

#include <QByteArray>
#include <QPixmap>

#include "win32/files.h"
#include "win32/sync.h"

namespace {

// An icon file larger than this is not an icon; it is left unread.
constexpr qsizetype kMaxIconBytes = 1 << 20;

}  // namespace

QIcon loadIconFile(const MSTR& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    QByteArray bytes;
    char chunk[4096];
    DWORD read = 0;
    bool tooLarge = false;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) {
        if (bytes.size() + static_cast<qsizetype>(read) > kMaxIconBytes) {
            tooLarge = true;
            break;
        }
        bytes.append(chunk, read);
    }
    CloseHandle(file);
    QPixmap pixmap;
    if (tooLarge || !pixmap.loadFromData(bytes))
        return {};
    return QIcon(pixmap);
}
