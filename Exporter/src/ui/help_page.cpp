#include "ui/help_page.h"

#include "host/interface.h"
#include "win32/shell.h"

void openHelpPage() {
    const MSTR page = MSTR(GetCOREInterface()->GetDir(APP_HELP_DIR)) + u"\\uvk\\uvk_plugin_ref.html";
    ShellExecuteW(nullptr, u"open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
