/*
 * Test helpers: a polling wait that keeps the GUI thread handling events, a wait for the worker
 * count to reach zero, key-by-key typing, and a TemporaryDocuments object that points the
 * program's documents and application data folders at two temporary folders for as long as it
 * lives.
 */
#include "TestSupport.h"

#include "core/Places.h"
#include "core/Threads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QThread>
#include <QWidget>

namespace testsupport {

bool waitUntil(const std::function<bool()> &condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // The condition is checked before the clock, so one already true succeeds even with a zero
    // timeout.
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // Events are handled for at most 10 ms, then a 1 ms sleep keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

bool waitForWorkers(int timeoutMs) {
    const bool done = waitUntil([] { return core::runningWorkers() == 0; }, timeoutMs);
    // One more pass handles events the last worker posted as it finished.
    QCoreApplication::processEvents();
    return done;
}

void typeText(QWidget *control, const QString &text) {
    // One key per character: a character beyond U+FFFF (two UTF-16 units) is one key too.
    for (qsizetype i = 0; i < text.size();) {
        // A high surrogate at the end of the text, with no partner, is sent alone.
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString key = text.mid(i, length);
        i += length;
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
        QCoreApplication::sendEvent(control, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, key);
        QCoreApplication::sendEvent(control, &release);
    }
}

TemporaryDocuments::TemporaryDocuments() {
    core::setDocumentsFolderForTesting(dir_.path());
    core::setAppDataFolderForTesting(appData_.path());
}

TemporaryDocuments::~TemporaryDocuments() {
    // The overrides are reset here, before the QTemporaryDir members remove their folders.
    core::setDocumentsFolderForTesting({});
    core::setAppDataFolderForTesting({});
}

QString TemporaryDocuments::appDataFile(const QString &name) const { return appData_.path() + u'/' + name; }

// The trailing '/' lets file() append a name directly.
QString TemporaryDocuments::path() const { return dir_.path() + u'/'; }

} // namespace testsupport
