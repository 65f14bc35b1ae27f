#include "playback/browser/CoveredWatch.h"

#include <QGuiApplication>
#include <QWebEngineView>

#if defined(LYM_HAVE_XCB) && QT_CONFIG(xcb)
#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>

#include <cstdlib>
#include <vector>

#include <xcb/xcb.h>

namespace browsermodule {
namespace {

// The views being watched and, by the X window each is shown in, whether the server last said
// that window is wholly covered.
class CoveredWatch : public QObject, public QAbstractNativeEventFilter {
public:
    CoveredWatch(xcb_connection_t *connection, QObject *parent)
        : QObject(parent)
        , connection_(connection) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    void watch(QWebEngineView *view) {
        std::erase_if(views_, [](const QPointer<QWebEngineView> &watched) { return watched.isNull(); });
        views_.emplace_back(view);
        view->installEventFilter(this);
        if (view->isVisible())
            askForVisibility(view);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override {
        if (event->type() == QEvent::Show) {
            auto *view = static_cast<QWebEngineView *>(object);
            askForVisibility(view);
            // The view shows its page as it is shown (restored, or moved into a window); a window
            // the server says is covered keeps it out of sight. Queued: after the view's own show.
            QTimer::singleShot(0, view, [this, view] {
                if (covered_.value(view->window()->internalWinId()) && view->isVisible())
                    view->page()->setVisible(false);
            });
        }
        return false;
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_VISIBILITY_NOTIFY)
            return false;
        const auto *visibility = reinterpret_cast<const xcb_visibility_notify_event_t *>(event);
        const bool covered = visibility->state == XCB_VISIBILITY_FULLY_OBSCURED;
        covered_.insert(visibility->window, covered);
        for (const QPointer<QWebEngineView> &view : views_)
            if (view && view->isVisible() && view->window()->internalWinId() == visibility->window &&
                view->page()->isVisible() == covered)
                view->page()->setVisible(!covered);
        return false;
    }

private:
    // Adds the server's covered and uncovered notices to what the view's window asks for; the
    // server then tells its state at once, and at every change. Asked at every show: a window
    // made again has a new id, and the toolkit may set the window's events anew.
    void askForVisibility(QWebEngineView *view) {
        const WId window = view->window()->internalWinId();
        if (!window)
            return;
        const auto id = static_cast<xcb_window_t>(window);
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, id), nullptr);
        if (!attributes)
            return;
        const uint32_t wanted = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
        const bool asked = attributes->your_event_mask & XCB_EVENT_MASK_VISIBILITY_CHANGE;
        std::free(attributes);
        if (asked)
            return;
        xcb_change_window_attributes(connection_, id, XCB_CW_EVENT_MASK, &wanted);
        xcb_flush(connection_);
    }

    xcb_connection_t *connection_;
    std::vector<QPointer<QWebEngineView>> views_;
    QHash<WId, bool> covered_;
};

} // namespace

void hideWhileCovered(QWebEngineView *view) {
    // Made with the first view, on X servers only; the application owns it.
    static QPointer<CoveredWatch> watch;
    if (!watch) {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !x11->connection())
            return;
        watch = new CoveredWatch(x11->connection(), qGuiApp);
    }
    watch->watch(view);
}

} // namespace browsermodule

#else

namespace browsermodule {

void hideWhileCovered(QWebEngineView *) {}

} // namespace browsermodule

#endif
