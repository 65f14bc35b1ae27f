#include "app/WarmUp.h"

#include "imaging/ImageOps.h"
#include "playback/Browser.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace app {
namespace {

// Watches a window for its first paint, then runs the warm-up steps one per idle pass of the
// event loop, so input and paints that arrive in between are handled first.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget *window, std::function<void()> warmed) : QObject(window), warmed_(std::move(warmed)) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && !started_) {
            started_ = true;
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                imaging::startImageLibrary();
                QTimer::singleShot(0, this, [this] {
                    playback::warmUpBrowser([warmed = warmed_] {
                        if (warmed)
                            warmed();
                    });
                });
            });
        }
        return false;
    }

private:
    std::function<void()> warmed_;
    bool started_ = false;
};

} // namespace

void warmUpAfterFirstPaint(QWidget *window, std::function<void()> warmed) {
    new FirstPaintWatch(window, std::move(warmed));
}

} // namespace app
