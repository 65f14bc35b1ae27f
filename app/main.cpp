// 岚影迷: the program entry.

#include "app/MainWindow.h"
#include "app/SingleInstance.h"
#include "app/TestDriver.h"
#include "app/WarmUp.h"
#include "core/Configuration.h"
#include "core/Places.h"
#include "core/ProgramState.h"
#include "core/StallWatch.h"
#include "core/Threads.h"
#include "net/Control.h"
#include "net/Services.h"
#include "playback/Browser.h"
#include "ui/Controls.h"
#include "ui/ProgramLook.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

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

// Ends the program from whatever state it is in, as its close box does. Windows opened over the
// main window (message boxes, the menus' windows, the update window) run event loops of their own
// inside the main window's code: the main window may only close once every one of them has
// returned, or it would be destroyed under them. So every menu and modal window is closed first, and
// the main window is closed from the main event loop once no nested loop is left. No new window
// opens meanwhile (core::requestEnd()); one that opens anyway is closed on the next look.
void endFromAnyState(const QPointer<QWidget> *window) {
    core::requestEnd();
    while (QWidget *popup = QApplication::activePopupWidget())
        if (!popup->close())
            break;
    QList<QPointer<QWidget>> modals;
    for (QWidget *shown : QApplication::topLevelWidgets())
        if (shown->isVisible() && shown->isModal())
            modals.append(shown);
    for (const QPointer<QWidget> &modal : modals) {
        if (auto *dialog = qobject_cast<QDialog *>(modal.data()))
            dialog->done(QDialog::Rejected);
        else if (modal)
            modal->close();
    }
    if (QThread::currentThread()->loopLevel() > 1 || QApplication::activeModalWidget() ||
        QApplication::activePopupWidget()) {
        // The nested loops return once this call has returned to them.
        QTimer::singleShot(10, qApp, [window] { endFromAnyState(window); });
        return;
    }
    if (*window)
        (*window)->close();
    // A main window hidden behind the update window ends nothing by closing.
    QCoreApplication::quit();
}

// Catches the end signals from the program's first moment: one that comes before the event loop
// runs waits in the socket until closeOnEndSignals() reads it.
void catchEndSignals() {
    // Not inherited by the processes the program starts (the web engine's, a script).
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_endRequest) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

// When the session ends or the user stops the program from a terminal, end it as if the main
// window's close button had been clicked, so the same shutdown runs and the exit code stays 0. A
// request that comes during start-up waits for the message loop.
void closeOnEndSignals(const QPointer<QWidget> *window) {
    if (g_endRequest[1] < 0)
        return;
    auto *notifier = new QSocketNotifier(g_endRequest[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [window, notifier] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_endRequest[1], &byte, 1);
        notifier->setEnabled(false);
        endFromAnyState(window);
    });
}
#endif

// Answers --version and --help at once: no display, no window, no file is needed for them.
std::optional<int> answerCommandLine(int argc, char *argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--version" || argument == "-v") {
            std::printf("岚影迷 %.*s\n", static_cast<int>(core::kProgramVersion.size()), core::kProgramVersion.data());
            return 0;
        }
        if (argument == "--help" || argument == "-h") {
            std::printf("用法：岚影迷 [选项]\n"
                        "岚影全部 TV 版剧集与剧场版的目录、搜索、预览和迷你播放器。\n"
                        "\n"
                        "  -h, --help     显示本帮助后退出\n"
                        "  -v, --version  显示版本号后退出\n"
                        "\n"
                        "岚影迷已在运行时再次启动它，会把已打开的主窗口带到最前面。\n");
            return 0;
        }
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char *argv[]) {
    if (const std::optional<int> answered = answerCommandLine(argc, argv))
        return *answered;
#ifndef _WIN32
    catchEndSignals();
#endif
    // The demo build's routes, which the embedded browser's settings name.
    net::installDemoRoutes();
    // The embedded browser is loaded later from its module, but some of its settings must be made
    // before the application object.
    playback::prepareBrowserBeforeApplication();
    QApplication application(argc, argv);
    playback::restoreEnvironmentAfterApplication();
    QApplication::setApplicationName(QStringLiteral("岚影迷"));
    // The menu entry the desktop matches the windows to (Wayland reads it; X reads the class).
    QGuiApplication::setDesktopFileName(QStringLiteral("net.lanyingmi.lanyingmi"));
    QApplication::setQuitOnLastWindowClosed(true);
    // A copy already running on the same files is brought to the front instead, before this one
    // reads or writes any of them.
    app::SingleInstance instance(core::runDirectory() + QLatin1Char('\n') + core::documentsFolder());
    switch (instance.claim()) {
    case app::SingleInstance::Outcome::First:
        break;
    case app::SingleInstance::Outcome::HandedOver:
        return 0;
    case app::SingleInstance::Outcome::Unreachable:
        std::fprintf(stderr, "岚影迷: another copy holds this program's files and does not answer\n");
        return 1;
    }
    ui::useProgramLook();
    // The demo build watches its own event loop when a test names a log for the stalls it finds.
    const core::StallWatch stallWatch(net::demoSimulatorPort() != 0 ? qgetenv("LYM_STALL_LOG").toStdString() : std::string());
    // And tests that run it as a process may have it log its windows and act out a few steps.
    if (net::demoSimulatorPort() != 0)
        app::startTestDriver();

    // The program's state outlives the main window, which works on it.
    core::ProgramState state;
    QPointer<QWidget> mainWindow;
#ifndef _WIN32
    closeOnEndSignals(&mainWindow);
#endif
    auto *window = new app::MainWindow(state);
    mainWindow = window;
    QObject::connect(&instance, &app::SingleInstance::activationRequested, window, &app::MainWindow::comeToFront);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // The image library's codecs and the web engine start once the window has painted, so the
    // first paint never waits for them and the first thumbnail, preview or play finds them ready.
    app::warmUpAfterFirstPaint(window, state);
    const int code = application.exec();
    instance.stopListening();

    // Jobs still running get a moment to finish: their transfers end at once, and one stuck
    // anyway must not keep the program alive or run into objects being torn down. The pool's
    // threads are joined here, before the application object goes.
    net::abortAllTransfers();
    if (!core::beginShutdown()) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    delete mainWindow.data();
    return code;
}
