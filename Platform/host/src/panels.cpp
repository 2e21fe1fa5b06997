/*
 * Records rollup pages and answers track view pick dialogs for tests. Pages from either
 * AddRollupPage go into one file-level list with their title, category and whether the material
 * editor added them, optionally resized to a width set by tests. DeleteRollupPage destroys only
 * pages in that list. Pick dialogs take their answers from a queue that tests fill; each call uses
 * one entry, and nullopt means the dialog was cancelled. reset_panels clears the queue and the
 * width but leaves the page list.
 */
#include <deque>

#include "host/interface.h"
#include "host/reference.h"
#include "host/testing/panels.h"

namespace {

std::vector<hoststub::testing::RollupPage> pages;
int pageWidth = 0;
std::deque<std::optional<std::vector<ReferenceTarget*>>> scriptedPicks;

HWND add_page(HINSTANCE instance, const MCHAR* dialogTemplate, DLGPROC procedure, const MCHAR* title, LPARAM param,
              int category, bool materialEditor) {
    HWND page = CreateDialogParamW(instance, dialogTemplate, GetCOREInterface()->GetMAXHWnd(), procedure, param);
    if (!page)
        return nullptr;
    // A width of zero or less keeps the dialog's own width, and the height is always kept.
    if (pageWidth > 0) {
        RECT rect;
        GetWindowRect(page, &rect);
        MoveWindow(page, rect.left, rect.top, pageWidth, rect.bottom - rect.top, TRUE);
    }
    pages.push_back({page, title ? MSTR(title) : MSTR(), category, materialEditor});
    return page;
}

void delete_page(HWND page) {
    // Only pages of the panels; a stale or foreign window is left alone.
    if (std::erase_if(pages, [page](const auto& open) { return open.window == page; }) > 0)
        DestroyWindow(page);
}

}  // namespace

HWND Interface::AddRollupPage(HINSTANCE instance, const MCHAR* dialogTemplate, DLGPROC procedure, const MCHAR* title,
                              LPARAM param, DWORD, int category) {
    return add_page(instance, dialogTemplate, procedure, title, param, category, false);
}

void Interface::DeleteRollupPage(HWND page) { delete_page(page); }

HWND IMtlParams::AddRollupPage(HINSTANCE instance, const MCHAR* dialogTemplate, DLGPROC procedure,
                               const MCHAR* title, LPARAM param, DWORD, int category) {
    return add_page(instance, dialogTemplate, procedure, title, param, category, true);
}

void IMtlParams::DeleteRollupPage(HWND page) { delete_page(page); }

BOOL Interface::TrackViewPickMultiDlg(HWND, std::vector<TrackViewPick>* picks, TrackViewFilter* filter, DWORD) {
    if (!picks)
        return FALSE;
    picks->clear();
    // With nothing queued, the dialog counts as cancelled and picks stays empty.
    if (scriptedPicks.empty())
        return FALSE;
    auto answer = std::move(scriptedPicks.front());
    scriptedPicks.pop_front();
    if (!answer)
        return FALSE;
    // Null targets and targets the filter rejects are dropped, and TRUE is still returned if none
    // remain.
    for (ReferenceTarget* target : *answer)
        if (target && (!filter || filter->proc(target, nullptr, 0)))
            picks->push_back({target, nullptr, 0});
    return TRUE;
}

namespace hoststub::testing {

std::vector<RollupPage> rollup_pages() { return pages; }

void set_rollup_width(int pixels) { pageWidth = pixels; }

void queue_track_view_picks(std::optional<std::vector<ReferenceTarget*>> picks) {
    scriptedPicks.push_back(std::move(picks));
}

void reset_panels() {
    scriptedPicks.clear();
    pageWidth = 0;
}

}  // namespace hoststub::testing
