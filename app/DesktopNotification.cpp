/*
 * Shows one clickable desktop notification and runs a callback when it is clicked. A test hook, if
 * set, takes every notification. Otherwise, when a session bus already runs, a self-deleting
 * BusNotification calls the freedesktop Notify method and watches the service's signals for its
 * own id. When there is no bus, no connection or no answering service, a temporary tray icon shows
 * the message instead. Every path ties the click to `context`, so nothing runs once that object is
 * gone.
 */
#include "app/DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

namespace app {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
// How long the tray icon that carries the message stays, when it is not clicked.
constexpr int kTrayMessageMs = 15000;

// Empty until set; while it is set, the desktop is never asked.
DesktopNotificationHook g_hook;

bool sessionBusRuns() {
    // Asking for a bus with none running would start one.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Either the bus address is in the environment, or the runtime folder holds a "bus" socket.
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
           (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")));
}

// Does nothing without a tray that shows messages. The icon is a child of `context`, and it is
// deleted after a click or after kTrayMessageMs, whichever comes first.
void showInTray(const QString &title, const QString &body, QObject *context, std::function<void()> clicked) {
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages())
        return;
    auto *tray = new QSystemTrayIcon(QGuiApplication::windowIcon(), context);
    tray->setToolTip(QStringLiteral("岚影迷"));
    tray->show();
    QObject::connect(tray, &QSystemTrayIcon::messageClicked, tray, [tray, clicked] {
        clicked();
        tray->deleteLater();
    });
    QTimer::singleShot(kTrayMessageMs, tray, &QObject::deleteLater);
    tray->showMessage(title, body, QSystemTrayIcon::Information, kTrayMessageMs);
}

// Waits for the service's answer (the notification's id), then for the click on it.
class BusNotification : public QObject {
    Q_OBJECT
public:
    // Parented to `context`: if that object goes first, this goes with it, and `clicked` never
    // runs.
    BusNotification(const QString &title, const QString &body, QObject *context, std::function<void()> clicked)
        : QObject(context), title_(title), body_(body), clicked_(std::move(clicked)) {}

    void send() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            fallBack();
            return;
        }
        // Connected before the call. Signals that arrive before the reply meet id_ == 0 and are
        // ignored.
        bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(onActionInvoked(uint, QString)));
        bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(onClosed(uint, uint)));
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
        QVariantMap hints;
        hints.insert(QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName());
        // Notify's arguments are app name, replaces-id 0 (a new notification), icon, summary,
        // body, action key/label pairs ("default" shown as "观看"), hints, and a timeout of -1,
        // which leaves the timeout to the server.
        call << QStringLiteral("岚影迷") << uint(0) << QGuiApplication::desktopFileName() << title_ << body_
             << QStringList{kDefaultAction, QStringLiteral("观看")} << hints << int(-1);
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *answer) {
            answer->deleteLater();
            const QDBusPendingReply<uint> reply = *answer;
            if (reply.isError()) {
                // No service answers on this bus: the tray, if there is one.
                fallBack();
                return;
            }
            // From here, only signals that carry this id concern this object.
            id_ = reply.value();
        });
    }

private slots:
    void onActionInvoked(uint id, const QString &action) {
        // The signals come for every notification on the bus, so others' ids and any action other
        // than the default are skipped.
        if (id != id_ || id_ == 0 || action != kDefaultAction)
            return;
        clicked_();
        deleteLater();
    }
    // Closed without a click: stop waiting, and never run `clicked`.
    void onClosed(uint id, uint) {
        if (id == id_ && id_ != 0)
            deleteLater();
    }

private:
    // The tray icon takes the same parent, so it lives only as long as `context` does.
    void fallBack() {
        showInTray(title_, body_, parent(), clicked_);
        deleteLater();
    }

    QString title_, body_;
    std::function<void()> clicked_;
    uint id_ = 0;
};

} // namespace

// Through the hook, a QPointer guards the click: after `context` is deleted, the hook's call does
// nothing.
void showDesktopNotification(const QString &title, const QString &body, QObject *context,
                             std::function<void()> clicked) {
    if (g_hook) {
        QPointer<QObject> alive = context;
        g_hook(title, body, [alive, clicked] {
            if (alive)
                clicked();
        });
        return;
    }
    if (!sessionBusRuns()) {
        showInTray(title, body, context, std::move(clicked));
        return;
    }
    (new BusNotification(title, body, context, std::move(clicked)))->send();
}

// Passing an empty hook sends notifications to the desktop again.
void setDesktopNotificationHook(DesktopNotificationHook hook) { g_hook = std::move(hook); }

} // namespace app

#include "DesktopNotification.moc"
