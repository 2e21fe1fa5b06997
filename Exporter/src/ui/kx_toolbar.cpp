#include "ui/kx_toolbar.h"

#include <QLocale>
#include <clocale>

QKXToolbar::~QKXToolbar() { delete toolbar_; }

DWORD QKXToolbar::Start() {
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::c().numberOptions());
    QLocale::setDefault(locale);
    std::setlocale(LC_NUMERIC, "en_US.UTF-8");
    toolbar_ = new QExportToolbar();
    return GUPRESULT_KEEP;
}
