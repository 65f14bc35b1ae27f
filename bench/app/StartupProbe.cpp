// Starts a window, waits for its first paint and exits: the program's main window with its list
// filled; or a baseline: an empty QMainWindow with a QTableView, or the stock window a developer
// would write for the same content (a QMainWindow of the program's size whose QTableView shows the
// same 775 rows of number, title and id from a QStandardItemModel, in the program's font).
// With LYM_PROBE_IDLE set, the window stays open instead, for the benchmark to measure what it
// costs while nobody uses it: the program's window first does what the program does after its
// first paint (the image library and the web engine made ready for the first play), then the probe
// prints "idle" on a line of its own and waits to be ended.

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMainWindow>
#include <QTableView>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <sys/resource.h>

#ifdef PROBE_PROGRAM_WINDOW
#include "app/MainWindow.h"
#include "app/MainWindowControls.h"
#include "app/WarmUp.h"
#include "core/Threads.h"
#include "playback/Browser.h"
#include "ui/Controls.h"
#include "ui/ProgramLook.h"
#endif
#ifdef PROBE_STOCK_WINDOW
#include "catalog/Catalog.h"

#include <QFont>
#include <QHeaderView>
#include <QStandardItemModel>
#endif

namespace {

// What is left to do before the window is idle: its report, and the program's warm-up.
int g_pendingBeforeIdle = 1;

void oneStepBeforeIdleDone() {
    if (--g_pendingBeforeIdle == 0) {
        std::printf("idle\n");
        std::fflush(stdout);
    }
}

// The peak resident memory of this program image (VmHWM). Not getrusage's ru_maxrss: that one
// survives the exec and so holds the spawning benchmark's own peak, hundreds of MB.
long peakResidentKb() {
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            break;
    std::fclose(status);
    return kb;
}

// Once `watched` has painted with `ready` holding, prints what the process took to get there
//   <wall microseconds since the spawn> <processor microseconds, all threads> <peak resident KB>
// and quits. The spawn time comes from the benchmark in LYM_PROBE_SPAWNED_NS (CLOCK_MONOTONIC).
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget *watched, std::function<bool()> ready) : watched_(watched), ready_(std::move(ready)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject *object, QEvent *event) override {
        if (event->type() == QEvent::Paint && !done_ && ready_()) {
            done_ = true;
            // Queued: the paint this event starts has ended when it runs.
            QTimer::singleShot(0, qApp, [this] {
                timespec now = {};
                clock_gettime(CLOCK_MONOTONIC, &now);
                const long long spawned = qEnvironmentVariable("LYM_PROBE_SPAWNED_NS").toLongLong();
                const long long wallUs = (now.tv_sec * 1'000'000'000LL + now.tv_nsec - spawned) / 1000;
                rusage usage = {};
                getrusage(RUSAGE_SELF, &usage);
                const long long cpuUs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1'000'000LL +
                                        usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
                // For a look at what was painted: LYM_PROBE_GRAB names a PNG file for the window.
                if (qEnvironmentVariableIsSet("LYM_PROBE_GRAB"))
                    watched_->window()->grab().save(qEnvironmentVariable("LYM_PROBE_GRAB"));
                // For a look at where the memory went: LYM_PROBE_SMAPS names a file for the mappings.
                if (qEnvironmentVariableIsSet("LYM_PROBE_SMAPS")) {
                    QFile mappings(QStringLiteral("/proc/self/smaps")), copy(qEnvironmentVariable("LYM_PROBE_SMAPS"));
                    if (mappings.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly))
                        copy.write(mappings.readAll());
                }
                std::printf("%lld %lld %ld\n", spawned ? wallUs : 0, cpuUs, peakResidentKb());
                std::fflush(stdout);
                if (qEnvironmentVariableIsSet("LYM_PROBE_IDLE"))
                    oneStepBeforeIdleDone();
                else
                    QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(object, event);
    }

private:
    QWidget *watched_;
    std::function<bool()> ready_;
    bool done_ = false;
};

} // namespace

int main(int argc, char **argv) {
#ifdef PROBE_PROGRAM_WINDOW
    playback::prepareBrowserBeforeApplication(); // as the program's entry does
#endif
    QApplication application(argc, argv);
#ifdef PROBE_PROGRAM_WINDOW
    playback::restoreEnvironmentAfterApplication();
    QApplication::setApplicationName(QStringLiteral("岚影迷")); // as the program names itself: its data folder
    ui::useProgramLook();
    core::ProgramState state;
    app::MainWindow window(state);
    QTableView *list = app::controlsOf(window).tvList;
    FirstPaint probe(list->viewport(), [list] { return list->model()->rowCount() > 0; });
    if (qEnvironmentVariableIsSet("LYM_PROBE_IDLE")) {
        ++g_pendingBeforeIdle;
        app::warmUpAfterFirstPaint(&window, state, oneStepBeforeIdleDone);
    }
#elif defined(PROBE_STOCK_WINDOW)
    QFont font; // the program's font
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(9);
    QApplication::setFont(font);
    QMainWindow window;
    window.resize(391, 553 + 24);
    catalog::buildTables(); // the compiled-in catalogue's text, read into its tables
    const auto &tables = catalog::tables();
    const catalog::Table &titles = tables[catalog::TableId::MandarinTitles];
    const catalog::Table &ids = tables[catalog::TableId::MandarinSohuIds];
    auto *model = new QStandardItemModel(titles.rowCount(), 3, &window);
    for (int row = 0; row < titles.rowCount(); ++row) {
        model->setItem(row, 0, new QStandardItem(QString::number(row + 1)));
        model->setItem(row, 1, new QStandardItem(titles.value(row + 1)));
        model->setItem(row, 2, new QStandardItem(ids.value(row + 1)));
    }
    auto *list = new QTableView(&window);
    list->setModel(model);
    list->verticalHeader()->hide();
    window.setCentralWidget(list);
    FirstPaint probe(list->viewport(), [list] { return list->model()->rowCount() > 0; });
#else
    QMainWindow window;
    auto *list = new QTableView(&window);
    window.setCentralWidget(list);
    FirstPaint probe(list->viewport(), [] { return true; });
#endif
    window.show();
    const int code = application.exec();
#ifdef PROBE_PROGRAM_WINDOW
    core::beginShutdown();
#endif
    return code;
}
