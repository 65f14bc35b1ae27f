/*
 * Runs the program under test from its environment. startTestDriver reads the log path and the
 * step list, makes a driver owned by the application, and installs it as an event filter on every
 * object. From then on, each top-level window shown is logged, and the step at the front of the
 * list is tried on that window. noteTestEvent writes through the same driver, and only while it
 * exists.
 */
#include "app/TestDriver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace app {
namespace {

class TestDriver : public QObject {
public:
    TestDriver(QString logPath, QStringList steps) : logPath_(std::move(logPath)), steps_(std::move(steps)) {}

    // The file is opened anew in append mode for each line, so each line is written out before log
    // returns. A line is dropped silently when the file cannot be opened.
    void log(const QString &line) const {
        QFile file(logPath_);
        if (file.open(QIODevice::Append))
            file.write((line + QLatin1Char('\n')).toUtf8());
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *window = qobject_cast<QWidget *>(watched);
        // Only Show events of top-level windows count, and the filter never swallows an event.
        if (event->type() != QEvent::Show || !window || !window->isWindow())
            return false;
        QString name = window->objectName();
        log(QStringLiteral("shown ") + (name.isEmpty() ? QString::fromLatin1(window->metaObject()->className()) : name));
        // A step is removed only when this window had something of its name; otherwise it waits
        // for the next window shown.
        if (!steps_.isEmpty() && act(window, steps_.front()))
            steps_.pop_front();
        return false;
    }

private:
    // Acts out `step` on `window` from the event loop, once the window is up; false when the window
    // has nothing of that name.
    static bool act(QWidget *window, const QString &step) {
        if (auto *action = window->findChild<QAction *>(step)) {
            // A zero timer runs after the Show event has been handled, and the call is dropped if
            // its receiver is gone by then.
            QTimer::singleShot(0, action, &QAction::trigger);
            return true;
        }
        for (auto *button : window->findChildren<QAbstractButton *>()) {
            // Mnemonic marks are removed before comparing, so "&OK" matches the step "OK".
            if (button->objectName() == step || button->text().remove(QLatin1Char('&')) == step) {
                QTimer::singleShot(0, button, &QAbstractButton::click);
                return true;
            }
        }
        for (auto *menu : window->findChildren<QMenu *>()) {
            if (menu->title() == step) {
                QTimer::singleShot(0, menu, [menu, window] { menu->popup(window->mapToGlobal(QPoint(8, 8))); });
                return true;
            }
        }
        if (auto *list = window->findChild<QAbstractItemView *>(step)) {
            QTimer::singleShot(0, list, [list] {
                list->setFocus(Qt::OtherFocusReason);
                for (const int key : {Qt::Key_Down, Qt::Key_Return}) {
                    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                    QCoreApplication::sendEvent(list, &press);
                }
            });
            return true;
        }
        return false;
    }

    QString logPath_;
    QStringList steps_;
};

// A QPointer clears itself when the driver is destroyed with the application, after which
// noteTestEvent logs nothing.
QPointer<TestDriver> g_driver;

} // namespace

void noteTestEvent(const QString &line) {
    if (g_driver)
        g_driver->log(line);
}

void startTestDriver() {
    const QString logPath = qEnvironmentVariable("LYM_TEST_LOG");
    if (logPath.isEmpty())
        return;
    // For example, "Open|OK" gives two steps, and "a||b" gives just "a" and "b".
    auto *driver = new TestDriver(logPath, qEnvironmentVariable("LYM_TEST_STEPS").split(QLatin1Char('|'), Qt::SkipEmptyParts));
    driver->setParent(qApp);
    qApp->installEventFilter(driver);
    g_driver = driver;
}

} // namespace app
