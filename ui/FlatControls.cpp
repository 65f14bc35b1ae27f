#include "ui/FlatControls.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <algorithm>

namespace ui {
namespace {

// The rounded rectangle a 1-pixel border is drawn along: on the pixel centres of the outer edge.
QRectF borderRect(const QWidget *widget) { return QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5); }

// A control's rounded shape, its fill and 1-pixel border, over the whole control. Drawn once for
// each size, radius, colours and pixel ratio and then copied: the controls under the slide
// preview's box are painted again at every move of the mouse over the bar, and outlining a
// rounded rectangle was the dearest part of their paint. Leaves the painter antialiasing.
void drawRounded(QPainter &painter, const QWidget *control, qreal radius, const FlatColours &colours) {
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal ratio = control->devicePixelRatioF();
    const auto colourName = [](const QColor &colour) {
        return colour.isValid() ? colour.name(QColor::HexArgb) : QStringLiteral("none");
    };
    const QString key = QStringLiteral("lym-rounded %1x%2 %3 %4 %5 %6")
                            .arg(control->width())
                            .arg(control->height())
                            .arg(radius)
                            .arg(colourName(colours.border), colourName(colours.background))
                            .arg(ratio);
    QPixmap shape;
    if (!QPixmapCache::find(key, &shape)) {
        shape = QPixmap((QSizeF(control->size()) * ratio).toSize());
        shape.setDevicePixelRatio(ratio);
        shape.fill(Qt::transparent);
        QPainter drawing(&shape);
        drawing.setRenderHint(QPainter::Antialiasing);
        drawing.setPen(colours.border.isValid() ? QPen(colours.border, 1) : QPen(Qt::NoPen));
        drawing.setBrush(colours.background.isValid() ? QBrush(colours.background) : QBrush(Qt::NoBrush));
        drawing.drawRoundedRect(borderRect(control), radius, radius);
        drawing.end();
        QPixmapCache::insert(key, shape);
    }
    painter.drawPixmap(0, 0, shape);
}

} // namespace

RoundedFrame::RoundedFrame(const FlatColours &colours, qreal radius, QWidget *parent)
    : QFrame(parent), colours_(colours), radius_(radius) {
    setFrameShape(QFrame::NoFrame);
}

void RoundedFrame::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    drawRounded(painter, this, radius_, colours_);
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
    drawRounded(painter, this, look_.radius, colours);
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
    drawRounded(painter, this, radius_, trough_);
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
