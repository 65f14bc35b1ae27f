#pragma once
// A hyperlink box: an underlined text that acts when the left mouse button is pressed on it.

#include <QLabel>

namespace services {

class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString &text, QWidget *parent = nullptr);

signals:
    void pressed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

} // namespace services
