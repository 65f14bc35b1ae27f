// The play request from the "播放" click to the mini player's loadFinished (the fill, the page
// written, the browser pointed at it) beside a bare QWebEngineView with the same flash emulator
// injected loading the same page file.
// Both browsers are created and warmed up once, so each iteration is one page load.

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
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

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
    const QUrl page = QUrl::fromLocalFile(g_state->playerPagePath);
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
    QTemporaryDir documents;
    core::setDocumentsFolderForTesting(documents.path());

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
    auto bare = std::make_unique<QWebEngineView>();
    g_bareView = bare.get();
    // The bare view carries the same flash emulator, injected the same way, so both sides load
    // and run the same scripts with the page.
    QFile emulator(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ruffle/ruffle.js")));
    if (emulator.open(QIODevice::ReadOnly)) {
        QWebEngineScript script;
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setSourceCode(QString::fromUtf8(emulator.readAll()));
        bare->page()->scripts().insert(script);
    }
    bare->resize(player->browser->size());
    bare->show();
    loadAndWait(g_bareView, [&] { g_bareView->load(QUrl::fromLocalFile(programState.playerPagePath)); });

    std::vector<char *> arguments;
    benchside::initialize(argc, argv, arguments, 9);
    benchside::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchside::printRatio(reporter, "播放 click to loadFinished / bare QWebEngineView loading the same file",
                          "BM_PlayClickToLoaded_MiniPlayer", "BM_PlayClickToLoaded_BareWebEngineView", 1.2);
    benchmark::Shutdown();
    bare.reset();
    window.reset();
    core::beginShutdown();
    return 0;
}
