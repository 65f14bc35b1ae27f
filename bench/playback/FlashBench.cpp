// "播放" click to the first video frame painted, in the mini player (its browser module: the page
// under the module's own scheme, the flash emulator injected) beside a bare QWebEngineView with
// the same emulator injected, loading the same page served over http from the player host
// itself. Both play against the in-process simulator, on a display of their own.
//
// The first play after start is measured in fresh child processes (each one play), a later play
// in this process with both browsers warm. The children also report the memory of the whole
// process tree (program and web engine processes) once the video plays, with and without the
// emulator, which gives what the emulator costs.

#include "BarePlayer.h"
#include "OwnDisplay.h"
#include "ProcessTree.h"
#include "SideBySide.h"
#include "app/MainWindow.h"
#include "catalog/Catalog.h"
#include "net/Services.h"
#include "playback/Browser.h"
#include "ui/Controls.h"
#include "ui/ProgramLook.h"
#include "core/Places.h"
#include "core/ProgramState.h"
#include "core/Threads.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using benchplay::bareView;
using benchplay::benchPage;
using benchplay::startSimulator;
using benchside::median;

namespace {

// Beside the mini player on the benchmark's wide display.
const QRect kBareGeometry(1040, 50, 980, 566);

// True when at least a tenth of the picture differs from its top left pixel: a video frame, not
// an empty page.
bool showsPicture(QWidget *area) {
    const QPoint origin = area->mapToGlobal(QPoint(0, 0));
    const QImage image = area->screen()
                             ->grabWindow(0, origin.x() + 4, origin.y() + 4, area->width() - 8, area->height() - 8)
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return false;
    const QRgb background = image.pixel(0, 0);
    qint64 other = 0;
    for (int y = 0; y < image.height(); y += 2) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 2)
            other += line[x] != background;
    }
    return other * 40 > qint64(image.width()) * image.height();
}

// Milliseconds from `start` until `area` shows a new picture (an area still showing the last one
// must clear first), or -1 after 30 seconds.
template <typename F> double toFirstFrame(QWidget *area, F start) {
    QElapsedTimer timer;
    timer.start();
    start();
    bool cleared = !showsPicture(area);
    while (timer.elapsed() < 30000) {
        // Between looks the GUI thread stays free for the browser, which serves the mini player's
        // page and emulator files through it.
        QTest::qWait(25);
        const bool picture = showsPicture(area);
        if (cleared && picture)
            return double(timer.nsecsElapsed()) / 1e6;
        cleared = cleared || !picture;
    }
    return -1;
}

// Resident memory of this process and every process below it, in kilobytes.
long treeMemoryKb() {
    long total = 0;
    for (int pid : benchside::processTree(int(QCoreApplication::applicationPid()))) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith("VmRSS:"))
                    total += line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return total;
}

struct Program {
    QTemporaryDir documents;
    core::ProgramState state;
    std::unique_ptr<app::MainWindow> window;

    Program() {
        core::setDocumentsFolderForTesting(documents.path());
        window = std::make_unique<app::MainWindow>(state);
        state.playerPagePath = documents.filePath(QStringLiteral("岚影目录.htm"));
        window->show();
        while (core::runningWorkers() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    ~Program() {
        window.reset();
        core::beginShutdown();
    }
    // Clicks the row of Japanese episode n in the main list, as the mouse does.
    void chooseEpisode(int n) {
        auto *list = window->findChild<QAbstractItemView *>(QStringLiteral("超级列表框1"));
        const QModelIndex index = list->model()->index(n - 1, 1);
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        while (core::runningWorkers() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    QWidget *playButton() const { return window->findChild<QWidget *>(QStringLiteral("超级按钮1")); }
    static QWidget *playerArea() {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("MiniPlayerWindow") && top->isVisible())
                return top->findChild<QWidget *>(QStringLiteral("超文本浏览框1"));
        return nullptr;
    }
    // "播放" to the first frame; the mini player opens on the first click.
    double play() {
        QWidget *area = playerArea();
        if (!area) {
            QElapsedTimer timer;
            timer.start();
            QTest::mouseClick(playButton(), Qt::LeftButton);
            area = playerArea();
            if (!area)
                return -1;
            const double rest = toFirstFrame(area, [] {});
            return rest < 0 ? -1 : double(timer.nsecsElapsed()) / 1e6;
        }
        return toFirstFrame(area, [&] { QTest::mouseClick(playButton(), Qt::LeftButton); });
    }
};

// One first play in a fresh process: prints "FIRST <ms> <kB>".
int firstPlayChild(const QString &side) {
    startSimulator();
    double ms = -1;
    long memory = 0;
    if (side == QLatin1String("mini")) {
        Program program;
        program.chooseEpisode(12);
        ms = program.play();
        QTest::qWait(1500);
        memory = treeMemoryKb();
    } else {
        // The web engine reaches the simulator as the browser module routes it.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--host-resolver-rules=\"" +
                                                  QByteArray::fromStdString(playback::browserHostRules(net::routes())) +
                                                  "\" --disable-features=BlockInsecurePrivateNetworkRequests");
        // The bare view is made at the start, as the mini player makes its browser at the click.
        const bool emulator = side == QLatin1String("bare");
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<QWebEngineView> view = bareView(emulator, kBareGeometry);
        view->load(benchPage(12));
        if (emulator) {
            ms = toFirstFrame(view.get(), [] {}) < 0 ? -1 : double(timer.nsecsElapsed()) / 1e6;
        } else { // no video ever comes: the page and the engine alone, once loaded
            QTest::qWait(3000);
            ms = 0;
        }
        QTest::qWait(1500);
        memory = treeMemoryKb();
    }
    std::printf("FIRST %.1f %ld\n", ms, memory);
    return 0;
}

struct ChildRun {
    double ms = -1;
    long memoryKb = 0;
};

ChildRun runChild(const QString &side) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-play=") + side});
    ChildRun run;
    if (!child.waitForFinished(90000)) {
        child.kill();
        child.waitForFinished();
        return run;
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
        if (line.startsWith("FIRST ")) {
            const QList<QByteArray> fields = line.split(' ');
            run.ms = fields.value(1).toDouble();
            run.memoryKb = fields.value(2).toLong();
        }
    return run;
}

std::map<std::string, std::vector<long>> g_memory;

void firstPlay(benchmark::State &state, const char *side) {
    for (auto _ : state) {
        const ChildRun run = runChild(QString::fromLatin1(side));
        if (run.ms < 0) {
            state.SkipWithError("no first frame");
            break;
        }
        state.SetIterationTime(run.ms / 1000);
        g_memory[side].push_back(run.memoryKb);
    }
}
void BM_FirstPlay_MiniPlayer(benchmark::State &state) { firstPlay(state, "mini"); }
void BM_FirstPlay_BareWebEngineView(benchmark::State &state) { firstPlay(state, "bare"); }

Program *g_program = nullptr;
QWebEngineView *g_bare = nullptr;
int g_miniEpisode = 12, g_bareEpisode = 12;

void BM_LaterPlay_MiniPlayer(benchmark::State &state) {
    for (auto _ : state) {
        g_miniEpisode = g_miniEpisode == 12 ? 13 : 12;
        g_program->chooseEpisode(g_miniEpisode);
        const double ms = g_program->play();
        if (ms < 0) {
            state.SkipWithError("no first frame");
            break;
        }
        state.SetIterationTime(ms / 1000);
    }
}

void BM_LaterPlay_BareWebEngineView(benchmark::State &state) {
    for (auto _ : state) {
        g_bareEpisode = g_bareEpisode == 12 ? 13 : 12;
        const double ms = toFirstFrame(g_bare, [] { g_bare->load(benchPage(g_bareEpisode)); });
        if (ms < 0) {
            state.SkipWithError("no first frame");
            break;
        }
        state.SetIterationTime(ms / 1000);
    }
}

} // namespace

BENCHMARK(BM_FirstPlay_MiniPlayer)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_FirstPlay_BareWebEngineView)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_LaterPlay_MiniPlayer)->Unit(benchmark::kMillisecond)->Iterations(4)->UseManualTime();
BENCHMARK(BM_LaterPlay_BareWebEngineView)->Unit(benchmark::kMillisecond)->Iterations(4)->UseManualTime();

int main(int argc, char **argv) {
    // Frames are found on the screen: the run needs a display of its own, large enough for both
    // browsers side by side.
    benchside::runAgainOnOwnDisplay(argc, argv, LYM_OWN_DISPLAY, "2100x800x24");
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        return 1;
    qputenv("QT_QPA_PLATFORM", "xcb");
    playback::prepareBrowserBeforeApplication(); // as the program's entry does
    QApplication application(argc, argv);
    playback::restoreEnvironmentAfterApplication();
    ui::useProgramLook();
    const QString mode = QString::fromLocal8Bit(argc > 1 ? argv[1] : "");
    if (mode.startsWith(QLatin1String("--first-play=")))
        return firstPlayChild(mode.section(QLatin1Char('='), 1));

    // The later plays: both browsers made and warmed by a first play of their own.
    startSimulator();
    auto program = std::make_unique<Program>();
    g_program = program.get();
    program->chooseEpisode(12);
    // The mini player first: its browser module starts the web engine.
    const bool miniPlays = program->play() >= 0;
    auto bare = bareView(true, kBareGeometry);
    g_bare = bare.get();
    if (!miniPlays || toFirstFrame(g_bare, [] { g_bare->load(benchPage(12)); }) < 0) {
        std::fprintf(stderr, "bench_flash: the warm-up plays showed no video\n");
        return 1;
    }

    std::vector<char *> arguments;
    benchside::initialize(argc, argv, arguments, 5);
    benchside::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchside::printRatio(reporter, "first play, 播放 to first frame / bare view",
                          "BM_FirstPlay_MiniPlayer", "BM_FirstPlay_BareWebEngineView", 1.2);
    benchside::printRatio(reporter, "later play, 播放 to first frame / bare view",
                          "BM_LaterPlay_MiniPlayer", "BM_LaterPlay_BareWebEngineView", 1.2);
    // What the emulator costs: the bare view playing beside the same page without it.
    for (int i = 0; i < 3; ++i)
        g_memory["none"].push_back(runChild(QStringLiteral("none")).memoryKb);
    std::printf("memory of the process tree once playing (median, MB): mini player %.0f, bare view %.0f, "
                "bare view without the emulator %.0f\n",
                median(g_memory["mini"]) / 1024.0, median(g_memory["bare"]) / 1024.0, median(g_memory["none"]) / 1024.0);
    benchmark::Shutdown();
    bare.reset();
    program.reset();
    return 0;
}
