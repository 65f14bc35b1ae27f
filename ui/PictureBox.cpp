/*
 * Shows a background picture that is decoded only when first needed. The byte setter records the
 * bytes and an optional decoded image and marks the picture undecoded. picture() then builds the
 * pixmap through mutable members, so a const accessor can cache it. The pixmap setter skips
 * decoding. Mouse presses, moves and releases are accepted here and reported as signals.
 */
#include "ui/PictureBox.h"

#include "imaging/ImageOps.h"
#include "ui/SpokenRoles.h"

#include <QMouseEvent>
#include <QPainter>

#include <utility>

namespace ui {

PictureBox::PictureBox(QWidget *parent, Fit fit) : QWidget(parent), fit_(fit) {
    // Without the opaque flag, Qt paints what lies behind first, so the parent shows through a
    // Natural picture smaller than the control.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    installSpokenRoles();
}

void PictureBox::setBackgroundPicture(const std::string &imageBytes, const QImage &decodedAhead) {
    bytes_ = imageBytes;
    picture_ = QPixmap();
    decodedAhead_ = bytes_.empty() ? QImage() : decodedAhead;
    // Empty bytes count as already decoded with a null pixmap, so painting draws nothing and no
    // decode is tried.
    decoded_ = bytes_.empty();
    update();
}

const QPixmap &PictureBox::picture() const {
    if (!decoded_) {
        decoded_ = true;
        // A decoded image given in advance is moved out with std::exchange, so only the pixmap
        // keeps it. Otherwise the stored bytes are decoded here.
        picture_ = QPixmap::fromImage(decodedAhead_.isNull() ? imaging::loadImageFrame(bytes_)
                                                             : std::exchange(decodedAhead_, QImage()));
    }
    return picture_;
}

void PictureBox::setBackgroundPicture(const QPixmap &picture) {
    bytes_.clear();
    decodedAhead_ = QImage();
    picture_ = picture;
    decoded_ = true;
    update();
}

void PictureBox::paintEvent(QPaintEvent *) {
    // The first paint after new bytes pays for decoding, and later paints reuse the cached pixmap.
    const QPixmap &shown = picture();
    if (shown.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (fit_ == Fit::Stretch)
        painter.drawPixmap(rect(), shown);
    else
        painter.drawPixmap(0, 0, shown);
}

void PictureBox::mousePressEvent(QMouseEvent *event) {
    // Taking the press makes the release come here too.
    event->accept();
}

void PictureBox::mouseMoveEvent(QMouseEvent *event) {
    emit mouseMoved(event->position().toPoint());
    event->accept();
}

void PictureBox::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        emit leftButtonReleased(event->position().toPoint());
    // The control handles its own button: the window's release handler is not run for it.
    event->accept();
}

} // namespace ui
