/*
 * Signals listClosed after each hidePopup and gives the box and its list one spoken name.
 */
#include "ui/ComboBox.h"

#include <QAbstractItemView>

namespace ui {

void ComboBox::hidePopup() {
    QComboBox::hidePopup();
    emit listClosed();
}

void ComboBox::setSpokenName(const QString &name) {
    setAccessibleName(name);
    view()->setAccessibleName(name);
}

} // namespace ui
