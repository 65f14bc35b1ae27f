#include "ui/ComboBox.h"

namespace ui {

void ComboBox::hidePopup() {
    QComboBox::hidePopup();
    emit listClosed();
}

} // namespace ui
