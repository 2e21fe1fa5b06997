// The module's dialog templates and the ids of their controls.
#pragma once

inline constexpr unsigned kReportDialogTemplate = 115;  // "Errors", also the statistics dialog
inline constexpr unsigned kAboutDialogTemplate = 102;
inline constexpr int kReportTextId = 1049;
inline constexpr int kAboutVersionTextId = 1061;
