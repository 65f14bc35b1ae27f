#pragma once
// A small borderless overlay that plays an animated GIF while something loads. Nothing in the
// program shows one yet; what it holds (the animation and the picture's bytes) goes with it,
// whether or not it was ever given a picture.

#include <QByteArray>
#include <QWidget>

#include <string>

class QBuffer;
class QLabel;
class QMovie;

namespace ui {

class LoadingOverlay : public QWidget {
    Q_OBJECT
public:
    explicit LoadingOverlay(QWidget *parent = nullptr);
    ~LoadingOverlay() override;

    // Plays the GIF (any picture Qt's movie reader knows); bytes that are no picture show nothing.
    void play(const std::string &gifBytes);
    // The overlay can be dragged by its body ("LumoHitMove").
    void setDraggable(bool draggable);
    QMovie *movie() const { return movie_; }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void release();

    QLabel *picture_;
    QByteArray bytes_;
    QBuffer *buffer_ = nullptr;
    QMovie *movie_ = nullptr;
};

} // namespace ui
