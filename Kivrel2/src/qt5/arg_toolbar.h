// The argument toolbar (Qt 5): the label "Argument:  " and a spin box, docked at the bottom of the host's main
// window, which owns and destroys it. A new value in the box goes to the argument callback, and SetValue shows
// one. The box holds -1 .. 10000: a value outside shows clamped, and when that changes what it shows the clamped
// value goes to the callback in turn. Host user-interface thread only.
#pragma once

#include <QMainWindow>
#include <QSpinBox>

#include "host/qt/qmax_toolbar.h"

class IArgToolbar {
public:
    virtual ~IArgToolbar() = default;
    virtual void SetValue(int argument) = 0;
};

class QArgToolbar : public MaxSDK::QmaxToolBar, public IArgToolbar {
public:
    static constexpr int minimumArgument = -1;
    static constexpr int maximumArgument = 10000;

    // Docks itself in `mainWindow`, its parent, showing -1; the box's values go to `onArgument`.
    QArgToolbar(QMainWindow* mainWindow, void (*onArgument)(int argument));

    void SetValue(int argument) override;
    // The box's values go nowhere from now on.
    void disconnectArgument() { onArgument = nullptr; }

private:
    QSpinBox* spinBox;
    void (*onArgument)(int);
};
