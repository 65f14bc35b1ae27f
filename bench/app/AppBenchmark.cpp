// Side-by-side measurements of the main window's hot paths:
//  - one search keystroke: the filter job plus the repaint of the result list, beside the same
//    work done by QStandardItemModel + QSortFilterProxyModel;
//  - process start to the first painted main window with its filled list, beside an empty
//    QMainWindow with a QTableView.

#include "app/MainWindow.h"
#include "ui/Controls.h"
#include "core/Threads.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include "SideBySide.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

void waitForWorkers() {
    while (core::runningWorkers() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QCoreApplication::processEvents();
}

const QString kTexts[] = {QStringLiteral("12"), QStringLiteral("13")};

void BM_SearchKeystroke_Program(benchmark::State &state) {
    core::ProgramState programState;
    app::MainWindow window(programState);
    window.show();
    waitForWorkers();
    window.audioChoice->setCurrentIndex(1);
    emit window.audioChoice->activated(1);
    waitForWorkers();
    window.searchField->setFocus();
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        window.searchField->setText(kTexts[i++ % 2]);
        waitForWorkers();
        window.searchResults->viewport()->repaint();
    }
    state.counters["rows"] = window.searchResults->model()->rowCount();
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
    source.audioChoice->setCurrentIndex(1);
    emit source.audioChoice->activated(1);
    waitForWorkers();
    const ui::EpisodeListModel *rows = source.tvList->episodes();
    QStandardItemModel model(rows->rowCount(), 8);
    for (int r = 0; r < rows->rowCount(); ++r)
        for (int c = 1; c <= 7; ++c)
            model.setItem(r, c, new QStandardItem(ui::toQString(rows->cell(r, c))));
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

void runProcess(benchmark::State &state, const char *program) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QString::fromUtf8(program), {});
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            state.SkipWithError("probe failed");
            break;
        }
    }
}

void BM_StartToFirstPaint_Program(benchmark::State &state) { runProcess(state, PROBE_PROGRAM); }
void BM_StartToFirstPaint_EmptyTableWindow(benchmark::State &state) { runProcess(state, PROBE_BASELINE); }

} // namespace

BENCHMARK(BM_SearchKeystroke_Program)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SearchKeystroke_StandardModelProxy)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StartToFirstPaint_Program)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_StartToFirstPaint_EmptyTableWindow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setFont(ui::programFont());
    std::vector<char *> arguments;
    benchside::initialize(argc, argv, arguments, 9);
    benchside::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchside::printRatio(reporter, "search keystroke / QStandardItemModel + QSortFilterProxyModel",
                          "BM_SearchKeystroke_Program", "BM_SearchKeystroke_StandardModelProxy", 1.0);
    benchside::printRatio(reporter, "start to first painted main window / empty QMainWindow with a QTableView",
                          "BM_StartToFirstPaint_Program", "BM_StartToFirstPaint_EmptyTableWindow", 1.5);
    benchmark::Shutdown();
    core::beginShutdown();
    return 0;
}
