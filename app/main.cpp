// 岚影迷: the program entry.

#include "app/MainWindow.h"
#include "app/WarmUp.h"
#include "core/ProgramState.h"
#include "core/StallWatch.h"
#include "core/Threads.h"
#include "net/Control.h"
#include "net/Services.h"
#include "playback/Browser.h"
#include "ui/Controls.h"
#include "ui/ProgramLook.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifndef _WIN32
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32
int g_endRequest[2] = {-1, -1};

void onEndSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_endRequest[0], &byte, 1);
}

// When the session ends or the user stops the program from a terminal, close the main window as
// if its close button had been clicked, so the same shutdown runs and the exit code stays 0. A
// request that comes during start-up waits for the message loop.
void closeOnEndSignals(const QPointer<QWidget> *window) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_endRequest) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_endRequest[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [window, notifier] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_endRequest[1], &byte, 1);
        notifier->setEnabled(false);
        if (*window)
            (*window)->close();
        else
            QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}
#endif

} // namespace

int main(int argc, char *argv[]) {
#ifdef __GLIBC__
    // Workers come and go: each thumbnail, preview sheet and service runs on a thread of its own.
    // glibc would give them heap arenas of their own (up to eight per core), each keeping what was
    // freed in it, so the program's memory would grow with the threads it has had. Two arenas
    // keep it flat (the soak measured 15 MB per 100 clicks with the default, none with two).
    mallopt(M_ARENA_MAX, 2);
#endif
    // The embedded browser is loaded later from its module, but some of its settings must be made
    // before the application object.
    playback::prepareBrowserBeforeApplication();
    QApplication application(argc, argv);
    playback::restoreEnvironmentAfterApplication();
    QApplication::setApplicationName(QStringLiteral("岚影迷"));
    QApplication::setQuitOnLastWindowClosed(true);
    ui::useProgramLook();
    net::installDemoRoutes();
    // The demo build watches its own event loop when a test names a log for the stalls it finds.
    const core::StallWatch stallWatch(net::demoSimulatorPort() != 0 ? qgetenv("LYM_STALL_LOG").toStdString() : std::string());

    // The program's state outlives the main window, which works on it.
    core::ProgramState state;
    QPointer<QWidget> mainWindow;
#ifndef _WIN32
    closeOnEndSignals(&mainWindow);
#endif
    auto *window = new app::MainWindow(state);
    mainWindow = window;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // The image library's codecs and the web engine start once the window has painted, so the
    // first paint never waits for them and the first thumbnail, preview or play finds them ready.
    app::warmUpAfterFirstPaint(window, state);
    const int code = application.exec();

    // Workers still running get a moment to finish: their transfers end at once, and one stuck
    // anyway must not keep the program alive or run into objects being torn down. Every worker
    // that ended is joined here, before the application object goes.
    net::abortAllTransfers();
    if (!core::beginShutdown()) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    delete mainWindow.data();
    return code;
}
