/*
 * Builds the argument toolbar's label and spin box, docks it at the bottom, and passes each new
 * box value to the callback held at that moment.
 */
#include "arg_toolbar.h"

#include <QLabel>

QArgToolbar::QArgToolbar(QMainWindow* mainWindow, void (*onArgument)(int))
    : QmaxToolBar(QStringLiteral("ArgToolbar"), QStringLiteral("ArgToolbar"), mainWindow),
      spinBox(new QSpinBox(this)),
      onArgument(onArgument) {
    setWindowTitle(QStringLiteral("ArgToolbar"));
    spinBox->setVisible(true);
    spinBox->setRange(minimumArgument, maximumArgument);
    // Set before the signal is connected, so the starting -1 reaches no callback.
    spinBox->setValue(-1);
    auto* label = new QLabel(QStringLiteral("Argument:  "), this);
    addWidget(label);
    addWidget(spinBox);
    mainWindow->addToolBar(Qt::BottomToolBarArea, this);
    connect(spinBox, qOverload<int>(&QSpinBox::valueChanged), this, [this](int value) {
        // Read at each change, so disconnectArgument silences the box without breaking the
        // connection.
        if (this->onArgument)
            this->onArgument(value);
    });
}

void QArgToolbar::SetValue(int argument) { spinBox->setValue(argument); }
