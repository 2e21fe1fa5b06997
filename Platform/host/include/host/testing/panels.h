// Test control of the host's panels: the rollup pages plug-ins have open, the panels' width, and the user's
// answers to the track-view pick dialog.
#pragma once

#include <optional>
#include <vector>

#include "host/types.h"

class ReferenceTarget;

namespace hoststub::testing {

struct RollupPage {
    HWND window = nullptr;
    MSTR title;
    int category = 0;
    bool materialEditor = false;  // added through IMtlParams
};

// Open pages in the order they were added.
HOSTSTUB_API std::vector<RollupPage> rollup_pages();
// Width in pixels of the pages added from now on; 0 keeps each template's width (the start value).
HOSTSTUB_API void set_rollup_width(int pixels);

// The next TrackViewPickMultiDlg answers with these picks (those the filter refuses are left out, as the dialog
// never offers them); nothing queued, or nullopt, is a cancelled dialog.
HOSTSTUB_API void queue_track_view_picks(std::optional<std::vector<ReferenceTarget*>> picks);
// Forgets queued picks and sets the width back to 0 (part of reset_host).
HOSTSTUB_API void reset_panels();

}  // namespace hoststub::testing
