/*
 * Plays an animated picture in a frameless tool window. play() copies the bytes into bytes_, reads
 * them through a QBuffer into a QMovie shown by the single label, and sizes the window to the
 * movie's frame. release() takes this apart in the reverse order. It runs before each new picture
 * and in the destructor, so at most one movie and one buffer exist at a time. When the LumoHitMove
 * property is 1, a left press hands the drag to the window system.
 */
#include "ui/LoadingOverlay.h"

#include <QBuffer>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QVBoxLayout>
#include <QWindow>

namespace ui {

LoadingOverlay::LoadingOverlay(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), picture_(new QLabel(this)) {
    setObjectName(QStringLiteral("LumoLoadDialog"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picture_);
    picture_->setAlignment(Qt::AlignCenter);
}

LoadingOverlay::~LoadingOverlay() { release(); }

void LoadingOverlay::release() {
    // The animation stops before the bytes it reads from go.
    if (movie_)
        movie_->stop();
    picture_->setMovie(nullptr);
    delete movie_;
    movie_ = nullptr;
    delete buffer_;
    buffer_ = nullptr;
    bytes_.clear();
}

void LoadingOverlay::play(const std::string &gifBytes) {
    release();
    bytes_ = QByteArray::fromStdString(gifBytes);
    buffer_ = new QBuffer(&bytes_);
    buffer_->open(QIODevice::ReadOnly);
    movie_ = new QMovie(buffer_);
    // An invalid movie is never given to the label, so nothing shows. It stays owned here until
    // the next release() frees it.
    if (!movie_->isValid())
        return;
    picture_->setMovie(movie_);
    movie_->start();
    // expandedTo keeps each side at least 1 pixel, so an empty 0×0 frame rect gives a 1×1 window.
    resize(movie_->frameRect().size().expandedTo(QSize(1, 1)));
}

void LoadingOverlay::setDraggable(bool draggable) { setProperty("LumoHitMove", draggable ? 1 : 0); }

void LoadingOverlay::mousePressEvent(QMouseEvent *event) {
    QWidget::mousePressEvent(event);
    if (property("LumoHitMove").toInt() == 1 && event->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
}

} // namespace ui
