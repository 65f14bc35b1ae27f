// The program's side of bench_watch_cost: the program's main window, episode 12 chosen and played
// in the mini player, against the benchmark's simulator on the port given; prints where the mini
// player's picture is ("AREA x y width height", the middle of it) and its window ("WINDOW id"), and
// plays until it is ended.
// Usage: watch_cost_player <simulator port>

#include "app/MainWindow.h"
#include "app/MainWindowControls.h"
#include "catalog/Catalog.h"
#include "core/Places.h"
#include "core/ProgramState.h"
#include "core/Threads.h"
#include "net/Services.h"
#include "playback/Browser.h"
#include "playback/MiniPlayerWindow.h"
#include "ui/Controls.h"
#include "ui/ProgramLook.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

namespace {

// The child: the program's main window, episode 12 chosen and played; reports where the mini
// player's picture is and plays until it is ended.
int play(int simulatorPort) {
    net::setRoutes({{"", 0, "127.0.0.1", simulatorPort}});
    QTemporaryDir documents;
    core::setDocumentsFolderForTesting(documents.path());
    core::ProgramState state;
    auto window = std::make_unique<app::MainWindow>(state);
    window->show();
    while (core::runningWorkers() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const auto &t = catalog::tables();
    state.chosen = {12, t[catalog::TableId::JapaneseTitles].value(12), {t[catalog::TableId::JapaneseSohuIds].value(12)}, {}, {}};
    app::controlsOf(*window).playButton->click();
    playback::MiniPlayerWindow *player = playback::miniPlayer();
    if (!player)
        return 1;
    QTest::qWait(500);
    const QPoint origin = player->browser->mapToGlobal(QPoint(0, 0));
    const QRect area(origin, player->browser->size());
    const QRect middle = area.adjusted(100, 100, -100, -100);
    std::printf("WINDOW %llu\n", static_cast<unsigned long long>(player->window()->winId()));
    std::printf("AREA %d %d %d %d\n", middle.x(), middle.y(), middle.width(), middle.height());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: watch_cost_player <simulator port>\n");
        return 2;
    }
    playback::prepareBrowserBeforeApplication(); // as the program's entry does
    QApplication application(argc, argv);
    playback::restoreEnvironmentAfterApplication();
    ui::useProgramLook();
    const int code = play(std::atoi(argv[1]));
    core::beginShutdown();
    return code;
}
