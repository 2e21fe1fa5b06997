// The toolbar's Help: opens the plug-in's help page from the host's help folder. A missing page or a failing
// start is not reported.
#pragma once

void openHelpPage();
