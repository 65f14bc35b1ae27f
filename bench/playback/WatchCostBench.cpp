// What watching costs: the mini player playing a Flash movie beside Chromium, the browser a fan
// would use instead, playing the same SWF with the same emulator build and settings from the same
// simulator, in an app window of the mini player's browser size on the same X server.
//
// Each side runs as processes of its own (the program's main window and mini player in a child,
// Chromium with a private profile); the simulator stays in this process, outside both. This
// process loads no web engine of its own, so the program's side shares none of its pages with it
// (a page shared with this process would count only half in the program's memory). Once the
// picture moves, after 5 s of warm-up, 20 s of playing are measured: the processor time of the
// whole process tree (the program or browser and every child: renderer, GPU and utility processes)
// and its proportional memory (PSS) at the end; then a window of this process covers the side's
// window whole, as another program's window does, and the side is measured for as long again;
// then, uncovered, it is minimised (the display runs a window manager, as a desktop does) and
// measured once more. Chromium's covered and minimised shares are printed beside the mini
// player's: what the same emulator costs out of sight in the browser.
// The sides take turns, rounds in random order; the figures are medians of each round's ratio. A
// side whose picture does not move fails the run, and so does a side whose sound (the movie
// streams a tone) stops while it is covered or minimised: the engine's audio service stops working
// then.
// LYM_WATCH_DETAIL=1 prints each process's processor time and memory, to see where they go;
// LYM_WATCH_ROUNDS=n runs n rounds instead of three, for trying a change out.

#include "OwnDisplay.h"
#include "Pictures.h"
#include "PlayerPages.h"
#include "ProcessTree.h"
#include "SideBySide.h"
#include "Simulator.h"
#include "net/Services.h"
#include "playback/Browser.h"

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
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kWarmUpMs = 5000;
constexpr int kMeasuredMs = 20000;
const int kRounds = qEnvironmentVariableIntValue("LYM_WATCH_ROUNDS") > 0 ? qEnvironmentVariableIntValue("LYM_WATCH_ROUNDS") : 5;
// From covering or minimising a side to measuring it: the page learns it is hidden and stops drawing.
constexpr int kSettleMs = 3000;
// How far the covering window reaches beyond the covered one's own: over its frame as well.
constexpr int kCoverMargin = 40;
// Where each side's picture is on the benchmark's display: the mini player where the window
// system puts it (the child reports it), Chromium's app window at this place and size.
const QRect kBrowserWindow(1040, 50, 980, 566);

// Processor time of each process of the tree so far, in seconds (user and system, every thread),
// by process id and name.
std::map<int, std::pair<QByteArray, double>> treeProcessorSeconds(int root) {
    const double ticks = double(sysconf(_SC_CLK_TCK));
    std::map<int, std::pair<QByteArray, double>> times;
    for (int pid : benchside::processTree(root)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // After the name: state is field 3 of the line, utime 14 and stime 15.
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QByteArray name = line.mid(line.indexOf('(') + 1, line.lastIndexOf(')') - line.indexOf('(') - 1);
        // The kind of a browser's process: --type=renderer, gpu-process ... A browser's child may
        // have rewritten its command line as one text, its arguments parted by spaces.
        if (command.open(QIODevice::ReadOnly))
            for (const QByteArray &argument : command.readAll().replace('\0', ' ').split(' '))
                if (argument.startsWith("--type=") || argument.startsWith("--utility-sub-type="))
                    name += ' ' + argument.mid(argument.indexOf('=') + 1);
        times[pid] = {name, (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks};
    }
    return times;
}

// The processor time process `pid` spent since `before` was read, `now` its reading since.
double spentBy(const std::map<int, std::pair<QByteArray, double>> &before, int pid, double now) {
    const auto was = before.find(pid);
    return now - (was == before.end() ? 0 : was->second.second);
}

// The processor time spent between two readings of a tree, in seconds; with LYM_WATCH_DETAIL set,
// each process's share is printed.
double spent(const std::map<int, std::pair<QByteArray, double>> &before,
             const std::map<int, std::pair<QByteArray, double>> &after) {
    double total = 0;
    for (const auto &[pid, now] : after) {
        const double delta = spentBy(before, pid, now.second);
        total += delta;
        if (qEnvironmentVariableIsSet("LYM_WATCH_DETAIL"))
            std::printf("  %6d %-40s %6.2f s\n", pid, now.first.constData(), delta);
    }
    return total;
}

// The part of that time the web engine's audio service spent: it works while sound plays, and the
// engine stops it after some seconds of silence.
double soundSpent(const std::map<int, std::pair<QByteArray, double>> &before,
                  const std::map<int, std::pair<QByteArray, double>> &after) {
    double total = 0;
    for (const auto &[pid, now] : after)
        if (now.first.contains("AudioService"))
            total += spentBy(before, pid, now.second);
    return total;
}

// Proportional memory of the process tree now, in kilobytes; with LYM_WATCH_DETAIL set, each
// process's share is printed.
double treePssKb(int root) {
    double total = 0;
    for (int pid : benchside::processTree(root)) {
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : rollup.readAll().split('\n'))
            if (line.startsWith("Pss:")) {
                const double kb = line.mid(4).trimmed().split(' ').value(0).toDouble();
                total += kb;
                if (qEnvironmentVariableIsSet("LYM_WATCH_DETAIL"))
                    std::printf("  %6d PSS %6.0f MB\n", pid, kb / 1024);
            }
    }
    return total;
}

QImage grab(const QRect &area) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Whether the picture in `area` moves: two grabs a second apart differ in more than 1 %.
bool pictureMoves(const QRect &area) {
    const QImage first = grab(area);
    QTest::qWait(1000);
    return servicesim::changedShare(first, grab(area)) > 0.01;
}

// Minimises the window `window` (an X window id) as a user does: the window manager asked, through
// xdotool, which returns once it is done.
bool minimiseWindow(const QByteArray &window) {
    return !window.isEmpty() &&
           QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"),
                                                         QString::fromLatin1(window)}) == 0;
}

// Where the X window `window` is on the screen, as the window system says.
std::optional<QRect> windowOutline(const QByteArray &window) {
    QProcess geometry;
    geometry.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                                               QString::fromLatin1(window)});
    if (window.isEmpty() || !geometry.waitForFinished(15000) || geometry.exitCode() != 0)
        return std::nullopt;
    std::map<QByteArray, int> said; // X=, Y=, WIDTH=, HEIGHT=
    for (const QByteArray &line : geometry.readAllStandardOutput().split('\n'))
        if (const int equals = line.indexOf('='); equals > 0)
            said[line.left(equals)] = line.mid(equals + 1).toInt();
    const QRect outline(said["X"], said["Y"], said["WIDTH"], said["HEIGHT"]);
    return outline.isEmpty() ? std::nullopt : std::optional<QRect>(outline);
}

struct Watch {
    double processorSeconds = 0;
    double pssKb = 0;
    double coveredSeconds = 0;   // over the same time, covered by another window
    double minimisedSeconds = 0; // over the same time, once minimised
    double soundSeconds = 0;     // the audio service's part of processorSeconds
    double coveredSoundSeconds = 0;   // and of coveredSeconds
    double minimisedSoundSeconds = 0; // and of minimisedSeconds
};

// The processor time and the audio service's part of it that the tree of `root` spends over the
// measured time, from kSettleMs on.
std::pair<double, double> measureOutOfSight(int root) {
    QTest::qWait(kSettleMs);
    const auto before = treeProcessorSeconds(root);
    QTest::qWait(kMeasuredMs);
    const auto after = treeProcessorSeconds(root);
    return {spent(before, after), soundSpent(before, after)};
}

// Starts a side, waits until its picture moves, warms up, measures, ends the side. The side is
// then covered whole by a window above it (its own window is where `outline` says) and measured
// again for as long; then uncovered, minimised by `minimise` and measured once more.
std::optional<Watch> watch(QProcess &side, const std::function<std::optional<QRect>()> &area,
                           const char *name, const std::function<std::optional<QRect>()> &outline,
                           const std::function<bool()> &minimise) {
    if (!side.waitForStarted(30000)) {
        std::fprintf(stderr, "bench_watch_cost: %s did not start: %s\n", name, qPrintable(side.errorString()));
        return std::nullopt;
    }
    const auto end = [&] {
        for (int pid : benchside::processTree(int(side.processId())))
            if (pid != int(side.processId()))
                kill(pid, SIGTERM);
        side.terminate();
        if (!side.waitForFinished(15000)) {
            for (int pid : benchside::processTree(int(side.processId())))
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
    const auto before = treeProcessorSeconds(root);
    QTest::qWait(kMeasuredMs);
    const auto seen = treeProcessorSeconds(root);
    Watch result{spent(before, seen), treePssKb(root)};
    result.soundSeconds = soundSpent(before, seen);
    const bool stillMoving = pictureMoves(*shown);
    if (!stillMoving) {
        end();
        std::fprintf(stderr, "bench_watch_cost: the picture in %s stopped moving\n", name);
        return std::nullopt;
    }
    const std::optional<QRect> window = outline();
    if (!window) {
        end();
        std::fprintf(stderr, "bench_watch_cost: the window of %s was not found\n", name);
        return std::nullopt;
    }
    {
        // Another program's window over it: above every other, as the window the user works in.
        QWidget cover;
        cover.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        cover.setGeometry(window->adjusted(-kCoverMargin, -kCoverMargin, kCoverMargin, kCoverMargin));
        cover.show();
        if (!QTest::qWaitForWindowExposed(&cover)) {
            end();
            std::fprintf(stderr, "bench_watch_cost: %s could not be covered\n", name);
            return std::nullopt;
        }
        std::tie(result.coveredSeconds, result.coveredSoundSeconds) = measureOutOfSight(root);
    }
    if (!minimise()) {
        end();
        std::fprintf(stderr, "bench_watch_cost: %s could not be minimised\n", name);
        return std::nullopt;
    }
    std::tie(result.minimisedSeconds, result.minimisedSoundSeconds) = measureOutOfSight(root);
    end();
    // The processor time is counted in hundredths of a second: playing sound costs several.
    if (result.soundSeconds < 0.05 || result.coveredSoundSeconds < result.soundSeconds / 4 ||
        result.minimisedSoundSeconds < result.soundSeconds / 4) {
        std::fprintf(stderr,
                     "bench_watch_cost: %s played no sound, or stopped it while out of sight (its audio "
                     "service %.2f s covered and %.2f s minimised against %.2f s in sight)\n",
                     name, result.coveredSoundSeconds, result.minimisedSoundSeconds, result.soundSeconds);
        return std::nullopt;
    }
    return result;
}

// The program's side: a child that plays episode 12 in the mini player (WatchCostPlayer.cpp).
std::optional<Watch> watchMiniPlayer(int simulatorPort) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(WATCH_COST_PLAYER), {QString::number(simulatorPort)});
    QByteArray output;
    // The words after `key` on the child's line that starts with it, once that line is complete.
    const auto reported = [&](const QByteArray &key) -> std::optional<QList<QByteArray>> {
        output += child.readAllStandardOutput();
        const int at = output.indexOf(key + ' ');
        if (at < 0 || output.indexOf('\n', at) < 0)
            return std::nullopt;
        return output.mid(at + key.size() + 1, output.indexOf('\n', at) - at - key.size() - 1).split(' ');
    };
    const auto outline = [&]() -> std::optional<QRect> {
        const auto window = reported("WINDOW");
        return window ? windowOutline(window->value(0)) : std::nullopt;
    };
    const auto minimise = [&] {
        const auto window = reported("WINDOW");
        return window && minimiseWindow(window->value(0));
    };
    return watch(
        child,
        [&]() -> std::optional<QRect> {
            const auto f = reported("AREA");
            if (!f)
                return std::nullopt;
            return QRect(f->value(0).toInt(), f->value(1).toInt(), f->value(2).toInt(), f->value(3).toInt());
        },
        "the mini player", outline, minimise);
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
    // Its app window (and any other it shows), minimised the same way.
    const auto minimise = [&] {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--pid"), QString::number(browser.processId())});
        if (!search.waitForFinished(15000))
            return false;
        const QList<QByteArray> windows = search.readAllStandardOutput().trimmed().split('\n');
        return std::all_of(windows.begin(), windows.end(), minimiseWindow);
    };
    return watch(
        browser, [&] { return std::optional<QRect>(middle); }, "Chromium",
        [] { return std::optional<QRect>(kBrowserWindow); }, minimise);
}

} // namespace

int main(int argc, char **argv) {
    benchside::runAgainOnOwnDisplay(argc, argv, LYM_OWN_DISPLAY, "2100x800x24", "openbox");
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        return 1;
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty()) {
        std::fprintf(stderr, "bench_watch_cost: no chromium (./x bench installs Debian's)\n");
        return 1;
    }
    servicesim::Simulator &sim = benchplay::startSimulator();

    std::vector<double> processorRatios, memoryRatios, coveredRatios, browserCoveredRatios, minimisedRatios,
        browserMinimisedRatios;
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
        coveredRatios.push_back(mini->coveredSeconds / mini->processorSeconds);
        browserCoveredRatios.push_back(browser->coveredSeconds / browser->processorSeconds);
        minimisedRatios.push_back(mini->minimisedSeconds / mini->processorSeconds);
        browserMinimisedRatios.push_back(browser->minimisedSeconds / browser->processorSeconds);
        ours.push_back(mini->processorSeconds);
        theirs.push_back(browser->processorSeconds);
        oursMb.push_back(mini->pssKb / 1024);
        theirsMb.push_back(browser->pssKb / 1024);
        std::printf(
            "round %d: processor time %.2f s against %.2f s, PSS %.0f MB against %.0f MB; covered %.2f s "
            "against %.2f s; minimised %.2f s against %.2f s; sound %.2f s in sight, %.2f s covered, "
            "%.2f s minimised\n",
            round + 1, mini->processorSeconds, browser->processorSeconds, mini->pssKb / 1024,
            browser->pssKb / 1024, mini->coveredSeconds, browser->coveredSeconds, mini->minimisedSeconds,
            browser->minimisedSeconds, mini->soundSeconds, mini->coveredSoundSeconds,
            mini->minimisedSoundSeconds);
        std::fflush(stdout);
    }
    std::printf("medians over %d s of playing: processor time %.2f s against Chromium's %.2f s, PSS %.0f MB "
                "against %.0f MB\n",
                kMeasuredMs / 1000, benchside::median(ours), benchside::median(theirs), benchside::median(oursMb),
                benchside::median(theirsMb));
    std::printf("covered / in sight: the mini player %.2f, Chromium %.2f\n", benchside::median(coveredRatios),
                benchside::median(browserCoveredRatios));
    std::printf("minimised / in sight: the mini player %.2f, Chromium %.2f\n", benchside::median(minimisedRatios),
                benchside::median(browserMinimisedRatios));
    benchside::printFigure("playing 20 s, the mini player / Chromium with the same emulator, processor time",
                           benchside::median(processorRatios), benchside::Goal::AtMost, 0.8);
    benchside::printFigure("playing 20 s, the mini player / Chromium with the same emulator, memory (PSS)",
                           benchside::median(memoryRatios), benchside::Goal::AtMost, 0.6);
    benchside::printFigure(
        "playing 20 s, the mini player covered by another window / the same player in sight, "
        "processor time",
        benchside::median(coveredRatios), benchside::Goal::AtMost, 0.3);
    benchside::printFigure("playing 20 s, the mini player minimised / the same player in sight, processor time",
                           benchside::median(minimisedRatios), benchside::Goal::AtMost, 0.3);
    return 0;
}
