// Side-by-side measurements of the main window's hot paths:
//  - one search keystroke: the filter job plus the repaint of the result list, beside the same
//    work done by QStandardItemModel + QSortFilterProxyModel, at 775 rows (the Mandarin list) and
//    at ten and a hundred times as many;
//  - process start to the first painted main window with its filled list, beside the stock window
//    a developer would write for the same rows, and beside an empty QMainWindow with a QTableView:
//    wall time, processor time and peak memory of whole processes, once without a window system
//    (Qt's offscreen platform) and once on an X server of the benchmark's own, as a user's desktop
//    has one;
//  - a minute of the main window left alone after its start-up, beside the stock window left
//    alone as long: processor time of whole process trees, on the X server.
// The program runs with a history of 10,000 plays present, as a fan's copy has one: its watched
// marks are drawn in the lists the keystrokes repaint, and its file is in the probes' home.

#include "HistoryFixture.h"
#include "app/MainWindow.h"
#include "app/MainWindowControls.h"
#include "core/Places.h"
#include "core/Startup.h"
#include "core/Threads.h"
#include "ui/Controls.h"
#include "ui/ProgramLook.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include "OwnDisplay.h"
#include "ProcessTree.h"
#include "SideBySide.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <thread>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <ctime>
#include <unistd.h>

extern char **environ;

namespace {

void waitForWorkers() {
    while (core::runningWorkers() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QCoreApplication::processEvents();
}

const QString kTexts[] = {QStringLiteral("12"), QStringLiteral("13")};

// A fan's history: 10,000 plays over the first 500 episodes of each audio.
constexpr int kHistoryPlays = 10000;
constexpr int kHistoryEpisodes = 500;

// The Mandarin list's rows repeated to `count` rows, numbered 1 to count, as a list of that size
// would be.
ui::EpisodeRows grownRows(const ui::EpisodeRows &rows, int count) {
    auto grown = std::make_shared<std::vector<ui::EpisodeRow>>();
    grown->reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        ui::EpisodeRow row = (*rows)[static_cast<size_t>(i) % rows->size()];
        row.cells[0] = QString::number(i + 1);
        grown->push_back(std::move(row));
    }
    return grown;
}

void BM_SearchKeystroke_Program(benchmark::State &state) {
    core::ProgramState programState;
    app::MainWindow window(programState);
    window.show();
    waitForWorkers();
    // The history is read after the first paint, as at a start; the marks come with it.
    window.playHistory()->start();
    while (!window.playHistory()->isLoaded())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const app::MainWindowControls controls(window);
    controls.audioChoice->setCurrentIndex(1);
    emit controls.audioChoice->activated(1);
    waitForWorkers();
    const int count = static_cast<int>(state.range(0));
    if (count != controls.tvList->model()->rowCount())
        controls.tvList->episodes()->setRows(grownRows(controls.tvList->episodes()->rows(), count));
    controls.searchField->setFocus();
    QCoreApplication::processEvents();
    // The rows found arrive in one reset of the result list's model. The GUI thread sleeps until
    // then, as the program's does, instead of spinning on the pool's lock that the search's worker
    // takes too.
    bool shown = false;
    QObject::connect(controls.searchResults->model(), &QAbstractItemModel::modelReset, [&shown] { shown = true; });
    int i = 0;
    for (auto _ : state) {
        shown = false;
        controls.searchField->setText(kTexts[i++ % 2]);
        while (!shown)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        controls.searchResults->viewport()->repaint();
        waitForWorkers();
    }
    state.counters["rows"] = controls.searchResults->model()->rowCount();
    state.counters["watched"] = window.playHistory()->watched(core::Series::Tv, core::Audio::Mandarin).size();
}

// Number and title joined, searched case-sensitively: the same rule, done the usual Qt way.
class JoinedFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setNeedle(const QString &needle) {
        needle_ = needle;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override {
        const QString joined = sourceModel()->index(row, 1, parent).data().toString() +
                               sourceModel()->index(row, 2, parent).data().toString();
        return joined.contains(needle_, Qt::CaseSensitive);
    }

private:
    QString needle_;
};

void BM_SearchKeystroke_StandardModelProxy(benchmark::State &state) {
    // The same 775 rows with seven cells each, taken from the program's own list.
    core::ProgramState sourceState;
    app::MainWindow source(sourceState);
    const app::MainWindowControls sourceControls(source);
    sourceControls.audioChoice->setCurrentIndex(1);
    emit sourceControls.audioChoice->activated(1);
    waitForWorkers();
    const ui::EpisodeRows rows =
        grownRows(sourceControls.tvList->episodes()->rows(), static_cast<int>(state.range(0)));
    QStandardItemModel model(static_cast<int>(rows->size()), 8);
    for (int r = 0; r < static_cast<int>(rows->size()); ++r)
        for (int c = 1; c <= 7; ++c)
            model.setItem(r, c, new QStandardItem((*rows)[static_cast<size_t>(r)].cell(c)));
    JoinedFilter proxy;
    proxy.setSourceModel(&model);
    // A window of the main window's size with a search field over the list, filtering as it changes.
    QWidget window;
    window.resize(source.size());
    QLineEdit field(&window);
    field.setGeometry(192, 14, 152, 24);
    QTableView view(&window);
    view.setModel(&proxy);
    view.setGeometry(0, 113, 393, 315);
    QObject::connect(&field, &QLineEdit::textChanged, &proxy, &JoinedFilter::setNeedle);
    window.show();
    field.setFocus();
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        field.setText(kTexts[i++ % 2]);
        QCoreApplication::processEvents();
        view.viewport()->repaint();
    }
    state.counters["rows"] = proxy.rowCount();
}

// What a start-up probe reports at its first painted rows: the time since the spawn, its
// processor time (all threads) and its peak resident memory. What comes after (the program's exit)
// is not start-up.
struct ProbeReport {
    double wallUs = 0, processorUs = 0, peakKb = 0;
};

// A probe started with its standard output coming through `output`.
struct SpawnedProbe {
    pid_t pid = 0;
    int output = -1;
};

// Starts `program` with the home `home`, on the X server or without a window system, with
// `extra` ("NAME=value") added to its environment; nothing when it could not be started.
std::optional<SpawnedProbe> spawnProbe(const char *program, const QTemporaryDir &home, bool onXServer,
                                       const std::vector<std::string> &extra) {
    const std::string homeVariable = "HOME=" + home.path().toStdString();
    const std::string configVariable = "XDG_CONFIG_HOME=" + home.filePath(".config").toStdString();
    const std::string dataVariable = "XDG_DATA_HOME=" + home.filePath(".local/share").toStdString();
    const std::string platformVariable = std::string("QT_QPA_PLATFORM=") + (onXServer ? "xcb" : "offscreen");
    int output[2];
    if (pipe(output) != 0)
        return std::nullopt;
    std::vector<char *> environment;
    for (char **variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "HOME=", 5) != 0 && std::strncmp(*variable, "XDG_CONFIG_HOME=", 16) != 0 &&
            std::strncmp(*variable, "XDG_DATA_HOME=", 14) != 0 &&
            std::strncmp(*variable, "QT_QPA_PLATFORM=", 16) != 0 &&
            (onXServer || std::strncmp(*variable, "DISPLAY=", 8) != 0)) // offscreen would use its OpenGL
            environment.push_back(*variable);
    for (const std::string *variable : {&homeVariable, &configVariable, &dataVariable, &platformVariable})
        environment.push_back(const_cast<char *>(variable->c_str()));
    for (const std::string &variable : extra)
        environment.push_back(const_cast<char *>(variable.c_str()));
    environment.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    char *arguments[] = {const_cast<char *>(program), nullptr};
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, program, &actions, nullptr, arguments, environment.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (!started) {
        close(output[0]);
        return std::nullopt;
    }
    return SpawnedProbe{pid, output[0]};
}

// Starts `program` once with the home `home`, on the X server or without a window system, and
// answers its report, or nothing when it failed.
std::optional<ProbeReport> runProbe(const char *program, const QTemporaryDir &home, bool onXServer) {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::string spawned = "LYM_PROBE_SPAWNED_NS=" + std::to_string(now.tv_sec * 1'000'000'000LL + now.tv_nsec);
    const std::optional<SpawnedProbe> probe = spawnProbe(program, home, onXServer, {spawned});
    if (!probe)
        return std::nullopt;
    char report[128] = {};
    const ssize_t got = read(probe->output, report, sizeof report - 1);
    close(probe->output);
    int status = 0;
    long long wallUs = 0, processorUs = 0, residentKb = 0;
    if (waitpid(probe->pid, &status, 0) != probe->pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || got <= 0 ||
        std::sscanf(report, "%lld %lld %lld", &wallUs, &processorUs, &residentKb) != 3)
        return std::nullopt;
    return ProbeReport{static_cast<double>(wallUs), static_cast<double>(processorUs), static_cast<double>(residentKb)};
}

// The three start-up probes. The machine's speed here drifts by a tenth within minutes, more than
// the differences measured; so the three are started in rounds, each round all three once in a
// random order, and each figure is the median over the rounds of the program's report divided by
// the other's from the same round.
enum Probe { kProgram, kStock, kEmpty, kProbes };
const char *const kProbePrograms[kProbes] = {PROBE_PROGRAM, PROBE_STOCK, PROBE_BASELINE};
using Round = std::array<ProbeReport, kProbes>;
std::vector<Round> g_rounds[2]; // without a window system, on the X server

// A fan's history where the program keeps it in `home` (the probes name themselves as the program
// does).
void writeHistoryInHome(const QTemporaryDir &home) {
    const QString dataFolder = home.filePath(QStringLiteral(".local/share/岚影迷"));
    QDir().mkpath(dataFolder);
    benchapp::writeHistory(dataFolder + QLatin1Char('/') + core::kHistoryFileName, kHistoryPlays, kHistoryEpisodes);
}

// One round per iteration; the iteration's time is the program probe's wall time. The probes run
// on the X server when the benchmark's argument is 1, without a window system otherwise.
void BM_StartToFirstPaint_Rounds(benchmark::State &state) {
    const bool onXServer = state.range(0) == 1;
    if (onXServer && !qEnvironmentVariableIsSet("DISPLAY")) {
        state.SkipWithError("no X server");
        return;
    }
    QTemporaryDir home;
    writeHistoryInHome(home);
    static std::mt19937 shuffler(20261213);
    std::array<int, kProbes> order = {kProgram, kStock, kEmpty};
    for (auto _ : state) {
        std::shuffle(order.begin(), order.end(), shuffler);
        Round round;
        for (const int probe : order) {
            const std::optional<ProbeReport> report = runProbe(kProbePrograms[probe], home, onXServer);
            if (!report) {
                state.SkipWithError("probe failed");
                return;
            }
            round[static_cast<size_t>(probe)] = *report;
        }
        state.SetIterationTime(round[kProgram].wallUs / 1e6);
        g_rounds[onXServer ? 1 : 0].push_back(round);
    }
}

// The median over `rounds` of the program's `field` ÷ the `other` probe's; 0 without rounds.
double medianRatio(const std::vector<Round> &rounds, Probe other, double ProbeReport::*field) {
    std::vector<double> ratios;
    for (const Round &round : rounds)
        if (round[other].*field > 0)
            ratios.push_back(round[kProgram].*field / (round[other].*field));
    return benchside::median(std::move(ratios));
}

// Reads the probe's output until its line "idle"; false when the probe ended or said nothing
// for two minutes first.
bool waitForIdleLine(const SpawnedProbe &probe) {
    std::string said;
    pollfd wait = {probe.output, POLLIN, 0};
    while (said.find("idle\n") == std::string::npos) {
        char chunk[256];
        if (poll(&wait, 1, 120'000) != 1)
            return false;
        const ssize_t got = read(probe.output, chunk, sizeof chunk);
        if (got <= 0)
            return false;
        said.append(chunk, static_cast<size_t>(got));
    }
    return true;
}

// Processor time of `root` and every process below it, in nanoseconds, each process by its id:
// the process's own clock, which keeps the time of its threads that have ended.
std::map<int, long long> treeProcessorNs(int root) {
    std::map<int, long long> spent;
    for (const int pid : benchside::processTree(root)) {
        clockid_t clock = 0;
        timespec time = {};
        if (clock_getcpuclockid(pid, &clock) == 0 && clock_gettime(clock, &time) == 0)
            spent[pid] = time.tv_sec * 1'000'000'000LL + time.tv_nsec;
    }
    return spent;
}

// The processor time the tree of `root` spent since `before`, in nanoseconds; a process started
// since then counts whole.
long long treeProcessorNsSince(int root, const std::map<int, long long> &before) {
    long long total = 0;
    for (const auto &[pid, now] : treeProcessorNs(root)) {
        const auto earlier = before.find(pid);
        total += now - (earlier == before.end() ? 0 : earlier->second);
    }
    return total;
}

// The main window idle for a minute beside the stock table window, both on the X server at the
// same time. A window is idle once it has painted and its start-up work has ended (the program's
// warm-up of the image library and the web engine); the minute measured is the second one after
// that. The first holds one-off work that ticks no timer: the web engine's page process busy for
// a few seconds some ten seconds after the player's blank page loaded, and the worker threads of
// Qt's and the engine's pools ending after half a minute unused.
constexpr int kIdleSettleS = 60;
constexpr int kIdleS = 60;
constexpr long long kIdleFloorNs = 1'000'000;
std::vector<double> g_idleRatios;
std::vector<double> g_idleMs[2]; // the program's tree, the stock window

void BM_IdleMinute_Rounds(benchmark::State &state) {
    if (!qEnvironmentVariableIsSet("DISPLAY")) {
        state.SkipWithError("no X server");
        return;
    }
    QTemporaryDir home;
    writeHistoryInHome(home);
    for (auto _ : state) {
        std::array<std::optional<SpawnedProbe>, 2> probes = {
            spawnProbe(PROBE_PROGRAM, home, true, {"LYM_PROBE_IDLE=1"}),
            spawnProbe(PROBE_STOCK, home, true, {"LYM_PROBE_IDLE=1"})};
        bool idle = true;
        for (const auto &probe : probes)
            idle = idle && probe && waitForIdleLine(*probe);
        std::array<std::map<int, long long>, 2> before;
        std::array<long long, 2> spent = {};
        if (idle) {
            std::this_thread::sleep_for(std::chrono::seconds(kIdleSettleS));
            for (size_t i = 0; i < probes.size(); ++i)
                before[i] = treeProcessorNs(probes[i]->pid);
            std::this_thread::sleep_for(std::chrono::seconds(kIdleS));
            for (size_t i = 0; i < probes.size(); ++i)
                spent[i] = treeProcessorNsSince(probes[i]->pid, before[i]);
        }
        for (const auto &probe : probes) {
            if (!probe)
                continue;
            kill(probe->pid, SIGTERM);
            waitpid(probe->pid, nullptr, 0);
            close(probe->output);
        }
        if (!idle) {
            state.SkipWithError("an idle probe failed");
            return;
        }
        state.SetIterationTime(kIdleS);
        // A window left alone may not run at all in a minute: each side counts as at least a
        // millisecond, as a ratio against nothing says nothing.
        g_idleRatios.push_back(static_cast<double>(std::max(spent[0], kIdleFloorNs)) /
                               static_cast<double>(std::max(spent[1], kIdleFloorNs)));
        g_idleMs[0].push_back(static_cast<double>(spent[0]) / 1e6);
        g_idleMs[1].push_back(static_cast<double>(spent[1]) / 1e6);
    }
}

} // namespace

constexpr int kListSizes[] = {775, 7750, 77500};
BENCHMARK(BM_SearchKeystroke_Program)->Arg(775)->Arg(7750)->Arg(77500)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SearchKeystroke_StandardModelProxy)->Arg(775)->Arg(7750)->Arg(77500)->Unit(benchmark::kMicrosecond)->UseRealTime();
// Argument 0: without a window system; 1: on the X server.
BENCHMARK(BM_StartToFirstPaint_Rounds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
// Three idle minutes, once: the rounds are the measurement.
BENCHMARK(BM_IdleMinute_Rounds)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(1)->UseManualTime();

int main(int argc, char **argv) {
    // The start-up probes on an X server need one (without it they are skipped). The benchmark's
    // own window work stays off the window system.
    benchside::runAgainOnOwnDisplay(argc, argv, LYM_OWN_DISPLAY);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ui::useProgramLook();
    // The keystrokes are timed until every worker has finished: the notice and counter, which go
    // to the network at start, would be timed with them.
    core::setStartupServicesEnabled(false);
    QTemporaryDir dataFolder;
    core::setAppDataFolderForTesting(dataFolder.path());
    benchapp::writeHistory(core::appDataFolder() + core::kHistoryFileName, kHistoryPlays, kHistoryEpisodes);
    std::vector<char *> arguments;
    benchside::initialize(argc, argv, arguments, 9);
    benchside::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const int rows : kListSizes) {
        const std::string size = '/' + std::to_string(rows);
        const std::string what = "search keystroke / QStandardItemModel + QSortFilterProxyModel, " +
                                 std::to_string(rows) + " rows";
        benchside::printRatio(reporter, what.c_str(), "BM_SearchKeystroke_Program" + size,
                              "BM_SearchKeystroke_StandardModelProxy" + size, rows == 775 ? 0.5 : 1.0);
    }
    for (const bool onXServer : {false, true}) {
        const std::vector<Round> &rounds = g_rounds[onXServer ? 1 : 0];
        const std::string on = onXServer ? ", on an X server" : "";
        const auto figure = [&](const char *what, Probe other, double ProbeReport::*field, double goal) {
            if (const double ratio = medianRatio(rounds, other, field))
                benchside::printFigure((std::string("start to first painted rows / ") + what + on).c_str(), ratio,
                                       benchside::Goal::AtMost, goal);
        };
        // On a display, as a user starts it, the program aims to start faster than the stock window.
        figure("stock table window, wall time", kStock, &ProbeReport::wallUs, onXServer ? 0.9 : 1.0);
        figure("stock table window, processor time", kStock, &ProbeReport::processorUs, onXServer ? 0.9 : 1.0);
        figure("stock table window, peak memory", kStock, &ProbeReport::peakKb, onXServer ? 1.0 : 1.1);
        figure("empty QMainWindow with a QTableView", kEmpty, &ProbeReport::wallUs, 1.5);
    }
    if (!g_idleRatios.empty()) {
        std::printf("idle %d s on an X server: the program's processes %.1f ms, the stock table window %.1f ms "
                    "(medians)\n",
                    kIdleS, benchside::median(g_idleMs[0]), benchside::median(g_idleMs[1]));
        benchside::printFigure("main window idle 60 s / stock table window idle, processor time, on an X server",
                               benchside::median(g_idleRatios), benchside::Goal::AtMost, 1.5);
    }
    benchmark::Shutdown();
    core::beginShutdown();
    return 0;
}
