// Side-by-side measurements of the main window's hot paths:
//  - one search keystroke: the filter job plus the repaint of the result list, beside the same
//    work done by QStandardItemModel + QSortFilterProxyModel, at 775 rows (the Mandarin list) and
//    at ten and a hundred times as many;
//  - process start to the first painted main window with its filled list, beside the stock window
//    a developer would write for the same rows, and beside an empty QMainWindow with a QTableView:
//    wall time, processor time and peak memory of whole processes, once without a window system
//    (Qt's offscreen platform) and once on an X server of the benchmark's own, as a user's desktop
//    has one.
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
#include "SideBySide.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <cstdio>
#include <cstring>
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

// Starts `program` once with the home `home`, on the X server or without a window system, and
// answers its report, or nothing when it failed.
std::optional<ProbeReport> runProbe(const char *program, const QTemporaryDir &home, bool onXServer) {
    const std::string homeVariable = "HOME=" + home.path().toStdString();
    const std::string configVariable = "XDG_CONFIG_HOME=" + home.filePath(".config").toStdString();
    const std::string dataVariable = "XDG_DATA_HOME=" + home.filePath(".local/share").toStdString();
    const std::string platformVariable = std::string("QT_QPA_PLATFORM=") + (onXServer ? "xcb" : "offscreen");
    int output[2];
    if (pipe(output) != 0)
        return std::nullopt;
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::string spawned = "LYM_PROBE_SPAWNED_NS=" + std::to_string(now.tv_sec * 1'000'000'000LL + now.tv_nsec);
    std::vector<char *> environment;
    for (char **variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "HOME=", 5) != 0 && std::strncmp(*variable, "XDG_CONFIG_HOME=", 16) != 0 &&
            std::strncmp(*variable, "XDG_DATA_HOME=", 14) != 0 &&
            std::strncmp(*variable, "QT_QPA_PLATFORM=", 16) != 0 &&
            (onXServer || std::strncmp(*variable, "DISPLAY=", 8) != 0)) // offscreen would use its OpenGL
            environment.push_back(*variable);
    for (const std::string *variable : {&homeVariable, &configVariable, &dataVariable, &platformVariable, &spawned})
        environment.push_back(const_cast<char *>(variable->c_str()));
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
    char report[128] = {};
    const ssize_t got = started ? read(output[0], report, sizeof report - 1) : -1;
    close(output[0]);
    int status = 0;
    long long wallUs = 0, processorUs = 0, residentKb = 0;
    if (!started || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || got <= 0 ||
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

// One round per iteration; the iteration's time is the program probe's wall time. The probes run
// on the X server when the benchmark's argument is 1, without a window system otherwise.
void BM_StartToFirstPaint_Rounds(benchmark::State &state) {
    const bool onXServer = state.range(0) == 1;
    if (onXServer && !qEnvironmentVariableIsSet("DISPLAY")) {
        state.SkipWithError("no X server");
        return;
    }
    QTemporaryDir home;
    // Where the program keeps its history in this home (the probe names itself as the program does).
    const QString dataFolder = home.filePath(QStringLiteral(".local/share/岚影迷"));
    QDir().mkpath(dataFolder);
    benchapp::writeHistory(dataFolder + QLatin1Char('/') + core::kHistoryFileName, kHistoryPlays, kHistoryEpisodes);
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

} // namespace

constexpr int kListSizes[] = {775, 7750, 77500};
BENCHMARK(BM_SearchKeystroke_Program)->Arg(775)->Arg(7750)->Arg(77500)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SearchKeystroke_StandardModelProxy)->Arg(775)->Arg(7750)->Arg(77500)->Unit(benchmark::kMicrosecond)->UseRealTime();
// Argument 0: without a window system; 1: on the X server.
BENCHMARK(BM_StartToFirstPaint_Rounds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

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
    benchmark::Shutdown();
    core::beginShutdown();
    return 0;
}
