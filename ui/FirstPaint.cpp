/*
 * Runs work once after a window's first paint: a helper parented to the window filters its events
 * and, at the first Paint, stops filtering and queues the work on a zero timer. Being the window's
 * child, it and its timer go with the window, so the work is then never run.
 */
#include "ui/FirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace ui {
namespace {

class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget *window, std::function<void()> work) : QObject(window), work_(std::move(work)) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // A zero timer fires once the events already queued have been handled.
            QTimer::singleShot(0, this, [this] {
                // The work is moved out before deleteLater, so it stays alive while it runs.
                const std::function<void()> work = std::move(work_);
                deleteLater();
                work();
            });
        }
        // The paint is never consumed, so the window still draws.
        return false;
    }

private:
    std::function<void()> work_;
};

} // namespace

void afterFirstPaint(QWidget *window, std::function<void()> work) { new FirstPaintWatch(window, std::move(work)); }

} // namespace ui
