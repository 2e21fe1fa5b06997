// The host's modal Qt message boxes. The stand-in host never blocks on one: the box is not executed; its window
// title and text are recorded and it answers with its default button (Ok when it names none).
#pragma once

#include <QMessageBox>
#include <QString>
#include <vector>

#include "host/qt6/export.h"

namespace hoststub::qt6 {

HOSTQT6_API QMessageBox::StandardButton run_modal_box(QMessageBox& box);

namespace testing {

struct ShownBox {
    QString title;
    QString text;
};

// The boxes run since the last take, oldest first.
HOSTQT6_API std::vector<ShownBox> take_modal_boxes();

}  // namespace testing
}  // namespace hoststub::qt6
