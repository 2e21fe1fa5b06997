#include "host/qt6/modal_boxes.h"

#include <QPushButton>
#include <utility>

namespace hoststub::qt6 {
namespace {

std::vector<testing::ShownBox>& shown() {
    static std::vector<testing::ShownBox> boxes;
    return boxes;
}

}  // namespace

QMessageBox::StandardButton run_modal_box(QMessageBox& box) {
    shown().push_back({box.windowTitle(), box.text()});
    QAbstractButton* preferred = box.defaultButton();
    const QMessageBox::StandardButton answer = preferred ? box.standardButton(preferred) : QMessageBox::NoButton;
    return answer == QMessageBox::NoButton ? QMessageBox::Ok : answer;
}

namespace testing {

std::vector<ShownBox> take_modal_boxes() { return std::exchange(shown(), {}); }

}  // namespace testing
}  // namespace hoststub::qt6
