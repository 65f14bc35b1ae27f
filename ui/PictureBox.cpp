#include "ui/PictureBox.h"

#include "imaging/ImageOps.h"

#include <QMouseEvent>
#include <QPainter>

namespace ui {

PictureBox::PictureBox(QWidget *parent, Fit fit) : QWidget(parent), fit_(fit) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PictureBox::setBackgroundPicture(const std::string &imageBytes) {
    bytes_ = imageBytes;
    picture_ = QPixmap();
    decoded_ = bytes_.empty();
    update();
}

const QPixmap &PictureBox::picture() const {
    if (!decoded_) {
        decoded_ = true;
        picture_ = QPixmap::fromImage(imaging::loadImageFrame(bytes_));
    }
    return picture_;
}

void PictureBox::setBackgroundPicture(const QPixmap &picture) {
    bytes_.clear();
    picture_ = picture;
    decoded_ = true;
    update();
}

void PictureBox::paintEvent(QPaintEvent *) {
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
