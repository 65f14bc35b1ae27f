// What watching costs: the mini player playing a Flash movie beside Chromium, the browser a fan
// would use instead, playing the same SWF with the same emulator build and settings from the same
// simulator, in an app window of the mini player's browser size on the same X server.
//
// Each side runs as processes of its own (the program in a child of this benchmark, Chromium with
// a private profile); the simulator stays in this process, outside both. Once the picture moves,
// after 5 s of warm-up, 20 s of playing are measured: the processor time of the whole process tree
// (the program or browser and every child: renderer, GPU and utility processes) and its
// proportional memory (PSS) at the end. The sides take turns, rounds in random order; the figures
// are medians of each round's ratio. A side whose picture does not move fails the run.

#include "BarePlayer.h"
#include "OwnDisplay.h"
#include "SideBySide.h"
#include "Simulator.h"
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
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kWarmUpMs = 5000;
constexpr int kMeasuredMs = 20000;
constexpr int kRounds = 3;
// Where each side's picture is on the benchmark's display: the mini player where the window
// system puts it (the child reports it), Chromium's app window at this place and size.
const QRect kBrowserWindow(1040, 50, 980, 566);

// Every process below `root` and `root` itself.
std::vector<int> processTree(int root) {
    std::map<int, std::vector<int>> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // pid (comm) state ppid ...: the name may hold spaces and parentheses, the last ')' ends it.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        children[fields.value(1).toInt()].push_back(pid);
    }
    std::vector<int> tree{root};
    for (size_t i = 0; i < tree.size(); ++i)
        for (int child : children[tree[i]])
            tree.push_back(child);
    return tree;
}

// Processor time of the process tree so far, in seconds (user and system, every thread).
double treeProcessorSeconds(int root) {
    const double ticks = double(sysconf(_SC_CLK_TCK));
    double total = 0;
    for (int pid : processTree(root)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // After the name: state is field 3 of the line, utime 14 and stime 15.
        total += (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
    }
    return total;
}

// Proportional memory of the process tree now, in kilobytes.
double treePssKb(int root) {
    double total = 0;
    for (int pid : processTree(root)) {
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : rollup.readAll().split('\n'))
            if (line.startsWith("Pss:"))
                total += line.mid(4).trimmed().split(' ').value(0).toDouble();
    }
    return total;
}

QImage grab(const QRect &area) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The share of pixels that differ between two grabs of one area.
double differing(const QImage &a, const QImage &b) {
    if (a.size() != b.size() || a.isNull())
        return 0;
    qint64 other = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            other += la[x] != lb[x];
    }
    return double(other) / (qint64(a.width()) * a.height());
}

// Whether the picture in `area` moves: two grabs a second apart differ in more than 1 %.
bool pictureMoves(const QRect &area) {
    const QImage first = grab(area);
    QTest::qWait(1000);
    return differing(first, grab(area)) > 0.01;
}

struct Watch {
    double processorSeconds = 0;
    double pssKb = 0;
};

// Starts a side, waits until its picture moves, warms up, measures, ends the side.
std::optional<Watch> watch(QProcess &side, const std::function<std::optional<QRect>()> &area, const char *name) {
    if (!side.waitForStarted(30000)) {
        std::fprintf(stderr, "bench_watch_cost: %s did not start: %s\n", name, qPrintable(side.errorString()));
        return std::nullopt;
    }
    const auto end = [&] {
        for (int pid : processTree(int(side.processId())))
            if (pid != int(side.processId()))
                kill(pid, SIGTERM);
        side.terminate();
        if (!side.waitForFinished(15000)) {
            for (int pid : processTree(int(side.processId())))
                kill(pid, SIGKILL);
            side.waitForFinished(15000);
        }
    };
    QElapsedTimer timer;
    timer.start();
    std::optional<QRect> shown;
    while (timer.elapsed() < 90000 && !(shown = area()))
        QTest::qWait(200);
    bool moving = false;
    while (shown && timer.elapsed() < 90000 && !(moving = pictureMoves(*shown)))
        QTest::qWait(200);
    if (!moving) {
        std::fprintf(stderr, "bench_watch_cost: the picture in %s does not move\n", name);
        end();
        return std::nullopt;
    }
    QTest::qWait(kWarmUpMs);
    const int root = int(side.processId());
    const double before = treeProcessorSeconds(root);
    QTest::qWait(kMeasuredMs);
    Watch result{treeProcessorSeconds(root) - before, treePssKb(root)};
    const bool stillMoving = pictureMoves(*shown);
    end();
    if (!stillMoving) {
        std::fprintf(stderr, "bench_watch_cost: the picture in %s stopped moving\n", name);
        return std::nullopt;
    }
    return result;
}

// The program's side: this benchmark again, as a child that plays episode 12 in the mini player.
std::optional<Watch> watchMiniPlayer(int simulatorPort) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--play=%1").arg(simulatorPort)});
    QByteArray output;
    return watch(child, [&]() -> std::optional<QRect> {
        output += child.readAllStandardOutput();
        const int at = output.indexOf("AREA ");
        if (at < 0 || output.indexOf('\n', at) < 0)
            return std::nullopt;
        const QList<QByteArray> f = output.mid(at + 5, output.indexOf('\n', at) - at - 5).split(' ');
        return QRect(f.value(0).toInt(), f.value(1).toInt(), f.value(2).toInt(), f.value(3).toInt());
    }, "the mini player");
}

// Chromium's side: an app window on the same page with the emulator, from a private profile.
std::optional<Watch> watchChromium(const QString &chromium) {
    QTemporaryDir profile;
    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.setStandardOutputFile(QProcess::nullDevice());
    QStringList arguments = {
        QStringLiteral("--user-data-dir=") + profile.path(),
        QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check"),
        QStringLiteral("--password-store=basic"),
        QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-component-update"),
        QStringLiteral("--autoplay-policy=no-user-gesture-required"),
        QStringLiteral("--window-position=%1,%2").arg(kBrowserWindow.x()).arg(kBrowserWindow.y()),
        QStringLiteral("--window-size=%1,%2").arg(kBrowserWindow.width()).arg(kBrowserWindow.height()),
        QStringLiteral("--host-resolver-rules=") + QString::fromStdString(playback::browserHostRules(net::routes())),
        QStringLiteral("--app=") + benchplay::browserPage(12).toString(),
    };
    if (geteuid() == 0)
        arguments.prepend(QStringLiteral("--no-sandbox")); // Chromium refuses to run as root otherwise
    browser.start(chromium, arguments);
    // The middle of the window: its content, whatever frame the window system draws.
    const QRect middle = kBrowserWindow.adjusted(100, 100, -100, -100);
    return watch(browser, [&] { return std::optional<QRect>(middle); }, "Chromium");
}

// The child: the program's main window, episode 12 chosen and played; reports where the mini
// player's picture is and plays until it is ended.
int playChild(int simulatorPort) {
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
    std::printf("AREA %d %d %d %d\n", middle.x(), middle.y(), middle.width(), middle.height());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv) {
    benchside::runAgainOnOwnDisplay(argc, argv, LYM_OWN_DISPLAY, "2100x800x24");
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        return 1;
    qputenv("QT_QPA_PLATFORM", "xcb");
    const QString mode = QString::fromLocal8Bit(argc > 1 ? argv[1] : "");
    if (mode.startsWith(QLatin1String("--play="))) {
        playback::prepareBrowserBeforeApplication(); // as the program's entry does
        QApplication application(argc, argv);
        playback::restoreEnvironmentAfterApplication();
        ui::useProgramLook();
        const int code = playChild(mode.section(QLatin1Char('='), 1).toInt());
        core::beginShutdown();
        return code;
    }
    QApplication application(argc, argv);
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty()) {
        std::fprintf(stderr, "bench_watch_cost: no chromium (./x bench installs Debian's)\n");
        return 1;
    }
    servicesim::Simulator &sim = benchplay::startSimulator();

    std::vector<double> processorRatios, memoryRatios;
    std::vector<double> ours, theirs, oursMb, theirsMb;
    std::mt19937 shuffler(20261214);
    for (int round = 0; round < kRounds; ++round) {
        bool miniFirst = std::uniform_int_distribution<int>(0, 1)(shuffler) == 0;
        std::optional<Watch> mini, browser;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == miniFirst)
                mini = watchMiniPlayer(sim.port());
            else
                browser = watchChromium(chromium);
        }
        if (!mini || !browser)
            return 1;
        processorRatios.push_back(mini->processorSeconds / browser->processorSeconds);
        memoryRatios.push_back(mini->pssKb / browser->pssKb);
        ours.push_back(mini->processorSeconds);
        theirs.push_back(browser->processorSeconds);
        oursMb.push_back(mini->pssKb / 1024);
        theirsMb.push_back(browser->pssKb / 1024);
        std::printf("round %d: processor time %.2f s against %.2f s, PSS %.0f MB against %.0f MB\n", round + 1,
                    mini->processorSeconds, browser->processorSeconds, mini->pssKb / 1024, browser->pssKb / 1024);
        std::fflush(stdout);
    }
    std::printf("medians over %d s of playing: processor time %.2f s against Chromium's %.2f s, PSS %.0f MB "
                "against %.0f MB\n",
                kMeasuredMs / 1000, benchside::median(ours), benchside::median(theirs), benchside::median(oursMb),
                benchside::median(theirsMb));
    benchside::printFigure("playing 20 s, the mini player / Chromium with the same emulator, processor time",
                           benchside::median(processorRatios), benchside::Goal::AtMost, 0.8);
    benchside::printFigure("playing 20 s, the mini player / Chromium with the same emulator, memory (PSS)",
                           benchside::median(memoryRatios), benchside::Goal::AtMost, 0.6);
    return 0;
}
