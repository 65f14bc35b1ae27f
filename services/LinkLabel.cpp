/*
 * Shows a plain, underlined, blue text with a pointing cursor and emits pressed when the left
 * button goes down on it.
 */
#include "services/LinkLabel.h"

#include <QMouseEvent>

namespace services {

LinkLabel::LinkLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
    // Plain text so the label's text is never read as rich text.
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, QColor(0x1a, 0x5f, 0xb4));
    setPalette(colours);
}

void LinkLabel::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        emit pressed();
    // The press is passed on so the label's usual handling still runs.
    QLabel::mousePressEvent(event);
}

} // namespace services
