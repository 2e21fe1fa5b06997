/*
 * Implements the utility plug-in. The constructor records the instance in theGUP and hands
 * showArgument to connectArgumentToolbar; the destructor takes it back before clearing theGUP.
 * showArgument is static, so it reaches the toolbar through theGUP.
 */
#include "kivrel_gup.h"

#include <QMainWindow>

#include "argument_toolbar_link.h"
#include "host/interface.h"
#include "kivrel_resources.h"

namespace {

KivrelGUP* theGUP = nullptr;

}  // namespace

KivrelGUP::KivrelGUP() {
    theGUP = this;
    connectArgumentToolbar(&KivrelGUP::showArgument);
}

KivrelGUP::~KivrelGUP() {
    connectArgumentToolbar(nullptr);
    theGUP = nullptr;
}

DWORD KivrelGUP::Start() {
    if (QMainWindow* window = GetCOREInterface()->GetQmaxMainWindow())
        toolbar = new QArgToolbar(window);
    return GUPRESULT_KEEP;
}

void KivrelGUP::DeleteThis() { delete this; }

// Each call gives the recorded instance; a new one is made, and records itself, only when none is.
KivrelGUP& KivrelGUP::instance() { return theGUP ? *theGUP : *new KivrelGUP; }

void KivrelGUP::showArgument(int argument) {
    // Arguments arriving before Start, or after the window has destroyed the toolbar, are shown
    // nowhere.
    if (theGUP && theGUP->toolbar)
        theGUP->toolbar->SetValue(argument);
}

const MCHAR* KivrelGUPClassDesc::ClassName() { return loadResourceString(14); }
const MCHAR* KivrelGUPClassDesc::Category() { return loadResourceString(2); }
HINSTANCE KivrelGUPClassDesc::HInstance() { return kivrelModuleHandle(); }

KivrelGUPClassDesc kivrelGUPDesc;
