#include "ui/NextPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace ui {
namespace {

class NextPaintWatch : public QObject {
public:
    NextPaintWatch(QWidget *window, std::function<void()> work) : QObject(window), work_(std::move(work)) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // A zero timer fires once the events already queued have been handled.
            QTimer::singleShot(0, this, [this] {
                const std::function<void()> work = std::move(work_);
                deleteLater();
                work();
            });
        }
        return false;
    }

private:
    std::function<void()> work_;
};

} // namespace

void afterNextPaint(QWidget *widget, std::function<void()> work) {
    // A widget its window keeps hidden paints nothing to wait for.
    if (!widget->isVisibleTo(widget->window())) {
        QTimer::singleShot(0, widget, std::move(work));
        return;
    }
    new NextPaintWatch(widget, std::move(work));
}

} // namespace ui
