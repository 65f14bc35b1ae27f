// The play request from the "播放" click to the mini player's loadFinished (the fill, the page
// written, the browser pointed at it) beside a bare QWebEngineView with the same flash emulator
// injected loading the same page, served over http from the player host as a web page is.
// Both browsers are created and warmed up once, so each iteration is one page load. Both play
// against the in-process simulator, and the warm-up proves that the emulator plays the movie on
// both sides: without that the figure would time a page whose emulator never started (as a page
// from a file:// address does, where the emulator cannot fetch its WebAssembly).

#include "BarePlayer.h"
#include "SideBySide.h"
#include "app/MainWindow.h"
#include "app/MainWindowControls.h"
#include "catalog/Catalog.h"
#include "core/Places.h"
#include "core/Threads.h"
#include "playback/Browser.h"
#include "playback/MiniPlayerWindow.h"
#include "playback/PlayRequest.h"
#include "ui/Controls.h"
#include "ui/ProgramLook.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

core::ProgramState *g_state = nullptr;
app::MainWindow *g_window = nullptr;
QWebEngineView *g_bareView = nullptr;

// Runs `start` and handles events until `view` reports a finished load; answers its result.
template <typename F> bool loadAndWait(QWebEngineView *view, F start) {
    QEventLoop loop;
    bool ok = false;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] { loop.quit(); });
    const auto connection = QObject::connect(view, &QWebEngineView::loadFinished, &loop, [&](bool finished) {
        ok = finished;
        loop.quit();
    });
    timeout.start(30000);
    start();
    loop.exec();
    QObject::disconnect(connection);
    return ok;
}

// The mini player's browser: a QWebEngineView made by the browser module.
QWebEngineView *browserOf(playback::MiniPlayerWindow *player) {
    return qobject_cast<QWebEngineView *>(player->browser);
}

void chooseEpisode12(core::ProgramState &state) {
    const auto &t = catalog::tables();
    state.chosen = {12, t[catalog::TableId::JapaneseTitles].value(12), {t[catalog::TableId::JapaneseSohuIds].value(12)}, {}, {}};
}

void BM_PlayClickToLoaded_MiniPlayer(benchmark::State &state) {
    for (auto _ : state) {
        bool ok = loadAndWait(browserOf(playback::miniPlayer()),
                              [] { app::controlsOf(*g_window).playButton->click(); });
        if (!ok) {
            state.SkipWithError("the page did not load");
            break;
        }
    }
}

void BM_PlayClickToLoaded_BareWebEngineView(benchmark::State &state) {
    const QUrl page = benchplay::benchPage(12);
    for (auto _ : state) {
        if (!loadAndWait(g_bareView, [&] { g_bareView->load(page); })) {
            state.SkipWithError("the page did not load");
            break;
        }
    }
}

} // namespace

BENCHMARK(BM_PlayClickToLoaded_MiniPlayer)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_PlayClickToLoaded_BareWebEngineView)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    playback::prepareBrowserBeforeApplication(); // as the program's entry does
    QApplication application(argc, argv);
    playback::restoreEnvironmentAfterApplication();
    ui::useProgramLook();
    std::optional<benchplay::EmulatorFailureWatch> emulatorFailures(std::in_place);
    QTemporaryDir documents;
    core::setDocumentsFolderForTesting(documents.path());
    benchplay::startSimulator();

    core::ProgramState programState;
    g_state = &programState;
    auto window = std::make_unique<app::MainWindow>(programState);
    g_window = window.get();
    window->show();
    while (core::runningWorkers() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    chooseEpisode12(programState);
    // The first play creates the mini player and starts the web engine; the bare view then loads
    // the page file that play wrote.
    app::controlsOf(*g_window).playButton->click();
    playback::MiniPlayerWindow *player = playback::miniPlayer();
    if (!player || !browserOf(player) || !loadAndWait(browserOf(player), [] {})) {
        std::fprintf(stderr, "the mini player did not load its page\n");
        return 1;
    }
    // The bare view is made once the web engine runs, as it would run in a browser.
    auto bare = benchplay::bareView(true, QRect(QPoint(0, 0), player->browser->size()));
    g_bareView = bare.get();
    if (!loadAndWait(g_bareView, [&] { g_bareView->load(benchplay::benchPage(12)); })) {
        std::fprintf(stderr, "the bare view did not load its page\n");
        return 1;
    }
    for (QWebEngineView *view : {browserOf(player), g_bareView}) {
        if (!benchplay::emulatorPlays(view->page())) {
            std::fprintf(stderr, "bench_playback: the flash emulator did not play in the %s, the figure would be void: %s\n",
                         view == g_bareView ? "bare view" : "mini player",
                         qUtf8Printable(benchplay::EmulatorFailureWatch::firstFailure()));
            return 1;
        }
    }
    // From here each load replaces a page whose emulator is still fetching its WebAssembly, which
    // the old page reports as it goes: that is no failure.
    emulatorFailures.reset();

    std::vector<char *> arguments;
    benchside::initialize(argc, argv, arguments, 9);
    benchside::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchside::printRatio(reporter, "播放 click to loadFinished / bare QWebEngineView loading the same page over http",
                          "BM_PlayClickToLoaded_MiniPlayer", "BM_PlayClickToLoaded_BareWebEngineView", 1.2);
    benchmark::Shutdown();
    bare.reset();
    window.reset();
    core::beginShutdown();
    return 0;
}
