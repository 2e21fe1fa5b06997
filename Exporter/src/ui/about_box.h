// The toolbar's About box: a modal message box "Torvane" with the plug-in's version, run as the host runs its modal
// boxes (it never blocks the stand-in host).
#pragma once

void showAboutBox(const char* pluginVersion);
