/*
 * Builds the bare web view that the playback figures are compared with, polls its page until the
 * injected emulator reports that it plays, and watches the program's log for the emulator's load
 * failures. The watch installs a log handler that stores the first matching message in a
 * mutex-guarded global. emulatorPlays reads that global on every poll, so a failure can only cut
 * its wait short while an EmulatorFailureWatch is alive.
 */
#include "BarePlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QVariant>
#include <QFile>
#include <QMutex>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace benchplay {

// The software choice is made before the view is constructed, so the view is drawn with it.
std::unique_ptr<QWebEngineView> bareView(bool withEmulator, const QRect &geometry) {
    // Drawn as the program's views are drawn: in software where no OpenGL context is shared.
    if (QOpenGLContext *shared = QOpenGLContext::globalShareContext(); !shared || !shared->isValid())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    auto view = std::make_unique<QWebEngineView>();
    view->page()->setBackgroundColor(Qt::black);
    view->page()->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    view->setGeometry(geometry);
    if (withEmulator) {
        QFile emulator(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ruffle/ruffle.js")));
        emulator.open(QIODevice::ReadOnly);
        QWebEngineScript script;
        // Injected at document creation into the page's own world, so the configuration (placed
        // first in the source) and then the emulator run before the page's scripts and share its
        // globals.
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setSourceCode(emulatorConfigScript() + QString::fromUtf8(emulator.readAll()));
        view->page()->scripts().insert(script);
    }
    view->show();
    return view;
}

bool emulatorPlays(QWebEnginePage *page) {
    QElapsedTimer timer;
    timer.start();
    // runJavaScript answers asynchronously, so each poll processes events until the callback
    // fires; the inner wait and the 20 ms pauses share the same 30 s budget.
    while (timer.elapsed() < 30000) {
        bool answered = false, playing = false;
        page->runJavaScript(QStringLiteral("(() => { const p = document.querySelector('ruffle-object, ruffle-embed, ruffle-player');"
                                           " return !!p && p.isPlaying === true; })()"),
                            [&](const QVariant &result) {
                                playing = result.toBool();
                                answered = true;
                            });
        while (!answered && timer.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (playing)
            return true;
        // A failure logged by the emulator ends the wait at once instead of after 30 s.
        if (!EmulatorFailureWatch::firstFailure().isEmpty())
            return false;
        QThread::msleep(20);
    }
    return false;
}

namespace {

QtMessageHandler g_previousHandler = nullptr;
QMutex g_failureMutex;
QString g_firstFailure;

// Only the first matching message is kept; every message is still passed to the handler that was
// installed before.
void watchMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    // What the emulator writes to the console when its code or its WebAssembly cannot be fetched.
    if (message.contains(QLatin1String("ChunkLoadError")) || message.contains(QLatin1String("Failed to load Ruffle"))) {
        const QMutexLocker lock(&g_failureMutex);
        if (g_firstFailure.isEmpty())
            g_firstFailure = message;
    }
    g_previousHandler(type, context, message);
}

} // namespace

EmulatorFailureWatch::EmulatorFailureWatch() { g_previousHandler = qInstallMessageHandler(watchMessage); }

EmulatorFailureWatch::~EmulatorFailureWatch() { qInstallMessageHandler(g_previousHandler); }

QString EmulatorFailureWatch::firstFailure() {
    const QMutexLocker lock(&g_failureMutex);
    return g_firstFailure;
}

} // namespace benchplay
