#include "ui/FlatControls.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ui {
namespace {

// The rounded rectangle a 1-pixel border is drawn along: on the pixel centres of the outer edge.
QRectF borderRect(const QWidget *widget) { return QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5); }

void drawRounded(QPainter &painter, const QRectF &rect, qreal radius, const FlatColours &colours) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colours.border.isValid() ? QPen(colours.border, 1) : QPen(Qt::NoPen));
    painter.setBrush(colours.background.isValid() ? QBrush(colours.background) : QBrush(Qt::NoBrush));
    painter.drawRoundedRect(rect, radius, radius);
}

} // namespace

RoundedFrame::RoundedFrame(const FlatColours &colours, qreal radius, QWidget *parent)
    : QFrame(parent), colours_(colours), radius_(radius) {
    setFrameShape(QFrame::NoFrame);
}

void RoundedFrame::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    drawRounded(painter, borderRect(this), radius_, colours_);
}

FlatButton::FlatButton(const QString &caption, const Look &look, QWidget *parent)
    : QPushButton(caption, parent), look_(look) {
    setAttribute(Qt::WA_Hover); // repainted as the mouse comes and goes
}

void FlatButton::paintEvent(QPaintEvent *) {
    const FlatColours &colours = !isEnabled() ? look_.disabled
                                 : isDown()   ? look_.pressed
                                 : underMouse() ? look_.hover
                                                : look_.normal;
    QPainter painter(this);
    drawRounded(painter, borderRect(this), look_.radius, colours);
    if (hasFocus()) { // keyboard users see where they are: a ring just inside the edge
        QColor ring = colours.text;
        ring.setAlphaF(0.6f);
        painter.setPen(QPen(ring, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(borderRect(this).adjusted(2, 2, -2, -2), look_.radius - 1, look_.radius - 1);
    }
    painter.setPen(colours.text);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

FlatProgressBar::FlatProgressBar(const FlatColours &trough, const QColor &chunk, qreal radius, QWidget *parent)
    : QProgressBar(parent), trough_(trough), chunk_(chunk), radius_(radius) {
    setTextVisible(false);
}

void FlatProgressBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRectF outline = borderRect(this);
    drawRounded(painter, outline, radius_, trough_);
    const qint64 span = qint64(maximum()) - minimum();
    if (span <= 0 || value() <= minimum())
        return;
    // The done part fills the inside of the border from the left, clipped to its rounded shape.
    const QRectF inside = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal done = std::clamp(qreal(qint64(value()) - minimum()) / qreal(span), 0.0, 1.0);
    const qreal radius = std::max<qreal>(radius_ - 1, 0);
    QPainterPath shape, part;
    shape.addRoundedRect(inside, radius, radius);
    part.addRect(QRectF(inside.left(), inside.top(), inside.width() * done, inside.height()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(chunk_);
    painter.drawPath(shape.intersected(part));
}

} // namespace ui
