// Starts the program's main window as the program does, waits until the start-up warm-up is done
// (or, with --cold, a second without it), then times two "播放" clicks on episode 12 to the mini
// player's loadFinished: the first after start-up and a later one. Prints
//   first_ms later_ms tree_rss_kb
// where tree_rss_kb is the resident memory of this process and its children (the web engine's
// processes) just before the first click.

#include "app/MainWindow.h"
#include "app/MainWindowControls.h"
#include "app/WarmUp.h"
#include "catalog/Catalog.h"
#include "core/Places.h"
#include "core/Threads.h"
#include "playback/Browser.h"
#include "playback/MiniPlayerWindow.h"
#include "ui/Controls.h"
#include "ui/ProgramLook.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

long residentKb(const QString &pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// This process and every process below it.
long treeResidentKb(const QString &pid) {
    long total = residentKb(pid);
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        if (children.open(QIODevice::ReadOnly))
            for (const QByteArray &child : children.readAll().split(' '))
                if (!child.trimmed().isEmpty())
                    total += treeResidentKb(QString::fromLatin1(child.trimmed()));
    }
    return total;
}

// Runs the event loop, as the program does between a user's actions, until done() holds or `most`
// milliseconds have passed. done() is asked every few milliseconds by a timer: the loop sleeps in
// between instead of spinning, so the processor is the web engine's while it works.
void waitFor(const std::function<bool()> &done, int most) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(most, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
}

// Milliseconds from the click to the mini player's loadFinished, or -1. loadFinished is watched
// through the meta-object: the probe, like the program, does not link the web engine.
double timedPlay(app::MainWindow &window) {
    QElapsedTimer clock;
    clock.start();
    app::controlsOf(window).playButton->click();
    playback::MiniPlayerWindow *player = playback::miniPlayer();
    if (!player || !player->browser)
        return -1;
    // The loop ends at the first loadFinished, as soon as it is signalled.
    QEventLoop loop;
    QObject::connect(player->browser, SIGNAL(loadFinished(bool)), &loop, SLOT(quit()));
    QTimer::singleShot(30000, &loop, [&loop] { loop.exit(1); });
    return loop.exec() == 0 ? static_cast<double>(clock.nsecsElapsed()) / 1e6 : -1;
}

} // namespace

int main(int argc, char **argv) {
    const bool cold = argc > 1 && std::strcmp(argv[1], "--cold") == 0;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    playback::prepareBrowserBeforeApplication(); // as the program's entry does
    QApplication application(argc, argv);
    playback::restoreEnvironmentAfterApplication();
    ui::useProgramLook();
    QTemporaryDir documents;
    core::setDocumentsFolderForTesting(documents.path());

    core::ProgramState state;
    auto window = std::make_unique<app::MainWindow>(state);
    bool warmed = false;
    if (!cold)
        app::warmUpAfterFirstPaint(window.get(), state, [&] { warmed = true; });
    window->show();
    waitFor(
        [&] {
            return core::runningWorkers() == 0 && app::controlsOf(*window).tvList->model()->rowCount() > 0;
        },
        30000);
    if (cold) {
        waitFor([] { return false; }, 1000);
    } else {
        waitFor([&] { return warmed; }, 30000);
    }
    const auto &t = catalog::tables();
    state.chosen = {12, t[catalog::TableId::JapaneseTitles].value(12), {t[catalog::TableId::JapaneseSohuIds].value(12)}, {}, {}};
    const long treeKb = treeResidentKb(QString::number(QCoreApplication::applicationPid()));

    const double first = timedPlay(*window);
    const double later = timedPlay(*window);
    std::printf("%.2f %.2f %ld\n", first, later, treeKb);
    playback::closeMiniPlayer();
    window.reset();
    core::beginShutdown();
    return first > 0 && later > 0 ? 0 : 1;
}
