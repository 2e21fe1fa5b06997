// Pictures of dialogs, to look at a layout by eye (library win32stub_picture): a DialogRun's controls as the run left
// them, drawn plainly (boxes, 5 x 7 pixel ASCII text, check marks, list rows with the selection, a combo box's
// chosen row) at their pixel rectangles, under a title bar when the dialog has a caption. Controls without
// WS_VISIBLE are not drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win32/testing/dialogs.h"

namespace win32stub::testing {

// The picture as PNG bytes; empty when the dialog's area is empty or wider or taller than 8192 pixels.
std::vector<std::uint8_t> dialog_picture_png(const DialogRun& run);
// Writes the picture to a POSIX path; false when there is no picture or the file cannot be written.
bool save_dialog_picture(const DialogRun& run, const std::string& path);

}  // namespace win32stub::testing
