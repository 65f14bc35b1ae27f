#pragma once
// A combo box that tells when its list closes, whichever way it was closed.

#include <QComboBox>

namespace ui {

class ComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void hidePopup() override;
    // The name a screen reader says for the box (where the platform names a box by more than the
    // item it shows) and for its list while it is open.
    void setSpokenName(const QString &name);

signals:
    void listClosed();
};

} // namespace ui
