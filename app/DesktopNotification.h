#pragma once
// One desktop notification with a click: the desktop's notification service on the session bus
// where the session runs one, else the system tray's message, else nothing.

#include <QString>

#include <functional>

class QObject;

namespace app {

// Shows the notification; `clicked` runs on the GUI thread when the user clicks it, as long as
// `context` lives. Never starts a session bus: only one the session already runs is used.
void showDesktopNotification(const QString &title, const QString &body, QObject *context,
                             std::function<void()> clicked);

using DesktopNotificationHook =
    std::function<void(const QString &title, const QString &body, std::function<void()> clicked)>;
// Tests see notifications through this hook instead of the desktop (empty hook: the desktop).
void setDesktopNotificationHook(DesktopNotificationHook hook);

} // namespace app
