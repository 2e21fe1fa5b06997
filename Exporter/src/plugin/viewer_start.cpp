#include "plugin/viewer_start.h"

#include "kx/utf8.h"
#include "settings/user_settings.h"
#include "win32/message_box.h"
#include "win32/shell.h"
#include "win32/window.h"

std::u16string viewerArguments(const std::u16string& arguments, const std::string& utf8Path) {
    static constexpr std::u16string_view kPlaceholder = u"$FILE$";
    std::u16string result = arguments;
    const std::size_t at = result.find(kPlaceholder);
    if (at != std::u16string::npos)
        result.replace(at, kPlaceholder.size(), u'"' + utf8_to_wide(utf8Path.c_str()) + u'"');
    return result;
}

void startViewer(const std::string& utf8Path) {
    const UserSettings& settings = UserSettings::instance();
    const std::u16string arguments = viewerArguments(settings.getViewerArgs(), utf8Path);
    const auto started = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, settings.getViewerPath().c_str(),
                                                                 arguments.c_str(),
                                                                 settings.getViewerWorkDir().c_str(), SW_SHOWNORMAL));
    if (started < 32)
        MessageBoxW(GetActiveWindow(), u"Can't execute viewer.", u"Error", MB_ICONERROR);
}
