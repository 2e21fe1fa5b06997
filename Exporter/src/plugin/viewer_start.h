// Starting the external viewer of the settings on a written file.
#pragma once

#include <string>

// The settings' viewer arguments with their first "$FILE$" replaced by the double-quoted path.
std::u16string viewerArguments(const std::u16string& arguments, const std::string& utf8Path);
// Runs the viewer; a failed start shows "Can't execute viewer." and the export still counts as done.
void startViewer(const std::string& utf8Path);
