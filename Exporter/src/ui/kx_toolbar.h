// QKXToolbar: the global utility plug-in that the host starts once with its user interface; Start docks the export
// toolbar in the host's main window. The toolbar lives until this object is deleted (the host unloading the
// plug-in), unless the main window destroyed it first.
#pragma once

#include <QPointer>

#include "host/gup.h"
#include "ui/export_toolbar.h"

class QKXToolbar : public GUP {
public:
    ~QKXToolbar() override;

    // Sets the numeric locales again ('.' as the decimal separator for Qt and the C library), makes the toolbar
    // and answers GUPRESULT_KEEP.
    DWORD Start() override;
    void Stop() override {}

    // The toolbar, null before Start.
    QExportToolbar* toolbar() const { return toolbar_; }

private:
    QPointer<QExportToolbar> toolbar_;
};
