#include "services/NetworkWait.h"

#include "core/Threads.h"
#include "net/Control.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace services {
namespace {

// Watches the waiting window for as long as the wait: stops the wait's transfers when the window
// hides or goes, and gives the window back its input and cursor when the wait ends. Not the
// window's child, so it never touches a window being destroyed.
class WaitGuard : public QObject {
public:
    WaitGuard(QWidget *window, net::StopSignal stop) : window_(window), stop_(std::move(stop)) {
        connect(window, &QObject::destroyed, this, [this] {
            stop_.stop();
            deleteLater();
        });
        window_->installEventFilter(this);
        window_->setEnabled(false);
        window_->setCursor(Qt::BusyCursor);
    }
    ~WaitGuard() override {
        stop_.stop();
        release();
    }
    WaitGuard(const WaitGuard &) = delete;
    WaitGuard &operator=(const WaitGuard &) = delete;

    bool eventFilter(QObject *watched, QEvent *event) override {
        // A window hidden by the program (closed, not merely minimised) waits for nothing.
        if (watched == window_ && event->type() == QEvent::Hide && !event->spontaneous())
            stop_.stop();
        return false;
    }

    // Whether the work's answer is still wanted.
    bool wanted() const { return window_ && window_->isVisible() && !stop_.stopped() && !core::endRequested(); }

    // The wait is over: the window takes input again.
    void release() {
        if (!window_)
            return;
        window_->removeEventFilter(this);
        window_->unsetCursor();
        window_->setEnabled(true);
        window_ = nullptr;
    }

private:
    QPointer<QWidget> window_;
    net::StopSignal stop_;
};

} // namespace

void waitForNetwork(QWidget *window, std::function<void()> work, std::function<void()> then) {
    // The program is ending: nobody would see the answer.
    if (core::endRequested())
        return;
    const net::StopSignal stop;
    const QPointer<WaitGuard> guard = new WaitGuard(window, stop);
    core::startWorker([stop, guard, work = std::move(work), then = std::move(then)]() mutable {
        {
            const net::StopSignal::Scope scope(stop);
            work();
        }
        // The answer is applied from the event loop: it may open a message box, and the worker
        // is back in the pool meanwhile.
        core::postToGui([guard, then = std::move(then)] {
            if (!guard)
                return;
            const bool wanted = guard->wanted();
            guard->release();
            guard->deleteLater();
            if (wanted)
                then();
        });
    });
}

} // namespace services
