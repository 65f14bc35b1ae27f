#pragma once
// A combo box that tells when its list closes, whichever way it was closed.

#include <QComboBox>

namespace ui {

class ComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void hidePopup() override;

signals:
    void listClosed();
};

} // namespace ui
