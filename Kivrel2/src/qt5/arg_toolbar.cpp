#include "arg_toolbar.h"

#include <QLabel>

#include "kivrel_manager.h"

QArgToolbar::QArgToolbar(QMainWindow* mainWindow)
    : QmaxToolBar(QStringLiteral("ArgToolbar"), QStringLiteral("ArgToolbar"), mainWindow),
      spinBox(new QSpinBox(this)) {
    setWindowTitle(QStringLiteral("ArgToolbar"));
    spinBox->setVisible(true);
    spinBox->setRange(minimumArgument, maximumArgument);
    spinBox->setValue(-1);
    auto* label = new QLabel(QStringLiteral("Argument:  "), this);
    addWidget(label);
    addWidget(spinBox);
    mainWindow->addToolBar(Qt::BottomToolBarArea, this);
    connect(spinBox, qOverload<int>(&QSpinBox::valueChanged), this,
            [](int value) { kivrelManager().SetCurrentArgument(value); });
}

void QArgToolbar::SetValue(int argument) { spinBox->setValue(argument); }
