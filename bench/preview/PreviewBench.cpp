// Side-by-side measurements against the in-process service simulator:
//  - a click on a Mandarin row whose preview has ten sprite sheets, over a network with 40 ms of
//    round-trip time, until the preview is ready on the GUI thread; beside the same load done as
//    before: show page, then the sheets one after another, each with a page request on a
//    connection of its own (the product no longer has that way; it lives here only);
//  - ten page requests to the simulator's TLS side over kept connections, beside a fresh bare
//    libcurl handle for each of the ten;
//  - hover to frame: a mouse move over the ready preview bar until the picture of the new frame
//    is painted, beside the same move with the frame decoded by Qt's general BMP reader, as every
//    move once did; and beside the stock way: a window of the main window's size whose QLabel shows
//    the frame's tile already decoded into a QImage, moved over a QProgressBar set to the frame.

#include "Simulator.h"
#include "app/MainWindow.h"
#include "app/MainWindowControls.h"
#include "core/Threads.h"
#include "imaging/PreviewFrames.h"
#include "net/Control.h"
#include "net/HttpRequest.h"
#include "net/Services.h"
#include "ui/Controls.h"
#include "ui/PictureBox.h"
#include "ui/SlidePreview.h"

#include "SideBySide.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QMouseEvent>
#include <QProgressBar>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

constexpr auto kLatency = 40ms;
// 999 frames: all ten sheets.
constexpr int kDuration = 6000;
constexpr int kFrames = 999;
constexpr size_t kPageSize = 2048;

servicesim::Simulator &sim() {
    static servicesim::Simulator *simulator = [] {
        auto *s = new servicesim::Simulator;
        if (!s->start())
            std::abort();
        s->routeAllHosts();
        servicesim::Scenario scenario;
        scenario.defaultDuration = kDuration;
        s->setScenario(scenario);
        s->setResponse("t.sim.test", "/page", {200, {}, std::string(kPageSize, 'p')});
        return s;
    }();
    return *simulator;
}

void waitForWorkers() {
    while (core::runningWorkers() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QCoreApplication::processEvents();
}

// The program's main window showing the Mandarin list.
app::MainWindow &window() {
    static app::MainWindow *w = [] {
        sim();
        static core::ProgramState state;
        auto *made = new app::MainWindow(state);
        made->show();
        waitForWorkers();
        const app::MainWindowControls controls(*made);
        controls.audioChoice->setCurrentIndex(1);
        emit controls.audioChoice->activated(1);
        waitForWorkers();
        return made;
    }();
    return *w;
}

// A left click on a row of the list, as the mouse gives it.
void clickRow(ui::EpisodeListView *list, int row) {
    const QModelIndex index = list->model()->index(row, 1);
    list->scrollTo(index);
    QWidget *viewport = list->viewport();
    const QPointF at = list->visualRect(index).center();
    const QPointF global = viewport->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &release);
}

// Connections left from an earlier run are closed, so every load starts as the first one would.
void forgetConnections() {
    net::abortAllTransfers();
    net::testing::resumeTransfers();
}

void BM_PreviewClick_SheetsTogether(benchmark::State &state) {
    app::MainWindow &w = window();
    sim().setLatency(kLatency);
    net::testing::setConnectionReuse(true);
    int row = 0;
    for (auto _ : state) {
        state.PauseTiming();
        forgetConnections();
        const ui::SlidePreview::Tiles before = w.slidePreview()->tiles();
        state.ResumeTiming();
        clickRow(app::controlsOf(w).tvList, row++ % 2);
        // Ready on the GUI thread: the load has published its frames. The GUI thread sleeps until
        // a call is handed to it, as the program's does, leaving the cores to the workers.
        while (w.slidePreview()->tiles() == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.PauseTiming();
        if (!w.slidePreview()->ready() || w.slidePreview()->tiles()->size() != kFrames)
            state.SkipWithError("the preview did not load");
        waitForWorkers(); // the thumbnail
        state.ResumeTiming();
    }
}

// What the loader did before: the show page, then one sheet after another, each on a connection
// of its own, with the GUI thread told at the same points.
void loadOneByOne(const std::string &pptvId, std::atomic<bool> &published, size_t &frames) {
    core::runOnGui([] {});
    const std::string page =
        net::httpRequest(std::string(net::kPptvPageAddress) + imaging::showPagePath(pptvId)).utf8Text();
    const imaging::ShowPageInfo info = imaging::parseShowPage(page);
    const int count = imaging::frameCount(info.duration);
    core::runOnGui([] {});
    imaging::PreviewSheets sheets(count);
    for (int n = 0; n < sheets.sheetsWanted() && !sheets.decided(); ++n)
        sheets.add(n, net::httpRequest(std::string(net::kPptvImageAddress) +
                                       imaging::spriteSheetPath(info.spriteId, n))
                          .body);
    auto tiles = std::make_shared<const std::vector<std::string>>(sheets.take().tiles);
    core::runOnGui([&] {
        frames = tiles->size();
        published = true;
    });
}

void BM_PreviewLoad_SheetsOneByOne(benchmark::State &state) {
    window();
    sim().setLatency(kLatency);
    net::testing::setConnectionReuse(false);
    int row = 0;
    for (auto _ : state) {
        std::atomic<bool> published{false};
        size_t frames = 0;
        const std::string pptvId = "bench" + std::to_string(row++ % 2);
        core::startWorker([&] { loadOneByOne(pptvId, published, frames); });
        while (!published)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.PauseTiming();
        if (frames != kFrames)
            state.SkipWithError("the preview did not load");
        waitForWorkers();
        state.ResumeTiming();
    }
    net::testing::setConnectionReuse(true);
}

constexpr const char *kTlsPage = "https://t.sim.test/page";

void tenPagesKept(benchmark::State &state, std::chrono::milliseconds latency) {
    sim().setLatency(latency);
    net::testing::setConnectionReuse(true);
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            if (net::httpRequest(kTlsPage).body.size() != kPageSize)
                state.SkipWithError("short page");
        }
    }
}

size_t appendTo(char *data, size_t size, size_t count, void *user) {
    static_cast<std::string *>(user)->append(data, size * count);
    return size * count;
}

void tenPagesBareCurl(benchmark::State &state, std::chrono::milliseconds latency) {
    sim().setLatency(latency);
    const std::string connectTo = "::127.0.0.1:" + std::to_string(sim().tlsPort());
    curl_slist *route = curl_slist_append(nullptr, connectTo.c_str());
    std::string ca = sim().certificatePem();
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            std::string body;
            CURL *curl = curl_easy_init();
            curl_blob blob{ca.data(), ca.size(), CURL_BLOB_COPY};
            curl_easy_setopt(curl, CURLOPT_URL, kTlsPage);
            curl_easy_setopt(curl, CURLOPT_CONNECT_TO, route);
            curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &appendTo);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
            curl_easy_perform(curl);
            curl_easy_cleanup(curl);
            if (body.size() != kPageSize)
                state.SkipWithError("short page");
        }
    }
    curl_slist_free_all(route);
}

void BM_TenTlsPages_Kept(benchmark::State &state) { tenPagesKept(state, 0ms); }
void BM_TenTlsPages_BareCurl(benchmark::State &state) { tenPagesBareCurl(state, 0ms); }
void BM_TenTlsPages_Kept_Latency20(benchmark::State &state) { tenPagesKept(state, 20ms); }
void BM_TenTlsPages_BareCurl_Latency20(benchmark::State &state) { tenPagesBareCurl(state, 20ms); }

// The preview of the first row, ready, and the bar's controls.
struct ReadyPreview {
    QProgressBar *bar;
    ui::PictureBox *picture;
};
ReadyPreview readyPreview() {
    app::MainWindow &w = window();
    const app::MainWindowControls controls(w);
    sim().setLatency(0ms);
    if (!w.slidePreview()->ready()) {
        clickRow(controls.tvList, 0);
        while (!w.slidePreview()->ready())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        waitForWorkers();
    }
    return {controls.previewBar, controls.previewPicture};
}

// A mouse move to client x of the bar, then the window painted as the screen would get it.
void hoverTo(const ReadyPreview &preview, int x, bool decodeWithQtReader) {
    const QPointF at(x, preview.bar->height() / 2);
    QMouseEvent move(QEvent::MouseMove, at, preview.bar->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(preview.bar, &move);
    if (decodeWithQtReader) {
        const std::string &bytes = preview.picture->backgroundPictureBytes();
        preview.picture->setBackgroundPicture(bytes,
                                              QImage::fromData(reinterpret_cast<const uchar *>(bytes.data()),
                                                               static_cast<int>(bytes.size()), "BMP"));
    }
    // What the move changed (the frame, the time, the bar, the box's place) is painted as the
    // event loop paints it on screen.
    QCoreApplication::processEvents();
}

void hoverFrames(benchmark::State &state, bool decodeWithQtReader) {
    const ReadyPreview preview = readyPreview();
    int i = 0;
    for (auto _ : state)
        hoverTo(preview, 10 + (i++ % 2) * 100, decodeWithQtReader);
    if (preview.picture->picture().isNull())
        state.SkipWithError("no frame shown");
}

// The stock hover: every tile decoded ahead into a QImage; a move sets the bar, shows the tile in
// a QLabel that follows the mouse, and the window paints.
void BM_HoverFrame_StockLabel(benchmark::State &state) {
    const ReadyPreview preview = readyPreview();
    const std::shared_ptr<const std::vector<std::string>> tiles = window().slidePreview()->tiles();
    std::vector<QImage> decoded;
    for (const std::string &tile : *tiles)
        decoded.push_back(QImage::fromData(reinterpret_cast<const uchar *>(tile.data()), static_cast<int>(tile.size()), "BMP"));
    QWidget stock;
    stock.resize(window().size());
    QProgressBar bar(&stock);
    bar.setGeometry(preview.bar->geometry());
    bar.setRange(0, static_cast<int>(decoded.size()));
    bar.setTextVisible(false);
    QLabel label(&stock);
    label.setGeometry(0, bar.y() - 94, 160, 90);
    stock.show();
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        const int x = 10 + (i++ % 2) * 100;
        const int k = std::clamp(x * static_cast<int>(decoded.size()) / bar.width(), 1, static_cast<int>(decoded.size()));
        bar.setValue(k);
        label.setPixmap(QPixmap::fromImage(decoded[static_cast<size_t>(k) - 1]));
        label.move(bar.x() + x - 80, label.y());
        QCoreApplication::processEvents();
    }
}

void BM_HoverFrame_Program(benchmark::State &state) {
    hoverFrames(state, false);
}
void BM_HoverFrame_QtBmpReader(benchmark::State &state) {
    hoverFrames(state, true);
}

} // namespace

BENCHMARK(BM_PreviewClick_SheetsTogether)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PreviewLoad_SheetsOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TenTlsPages_Kept)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TenTlsPages_BareCurl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TenTlsPages_Kept_Latency20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_HoverFrame_Program)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_HoverFrame_QtBmpReader)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_HoverFrame_StockLabel)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TenTlsPages_BareCurl_Latency20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setFont(ui::programFont());
    std::vector<char *> arguments;
    benchside::initialize(argc, argv, arguments, 7);
    benchside::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Times faster: the old way's median over the new way's.
    if (const double ratio = reporter.ratio("BM_PreviewClick_SheetsTogether", "BM_PreviewLoad_SheetsOneByOne"))
        benchside::printFigure("preview over 40 ms: sheets one by one / sheets together (times faster)", 1.0 / ratio,
                               benchside::Goal::AtLeast, 3.0);
    benchside::printRatio(reporter, "ten TLS page requests, kept connections / fresh bare libcurl (loopback)",
                          "BM_TenTlsPages_Kept", "BM_TenTlsPages_BareCurl", 0.5);
    benchside::printRatio(reporter, "ten TLS page requests, kept connections / fresh bare libcurl (20 ms latency)",
                          "BM_TenTlsPages_Kept_Latency20", "BM_TenTlsPages_BareCurl_Latency20", 0.5);
    benchside::printRatio(reporter, "hover to frame painted, the program / frames decoded by Qt's BMP reader",
                          "BM_HoverFrame_Program", "BM_HoverFrame_QtBmpReader", 0.9);
    benchside::printRatio(reporter, "hover to frame painted, the program / a QLabel showing the tile decoded ahead",
                          "BM_HoverFrame_Program", "BM_HoverFrame_StockLabel", 1.2);
    benchmark::Shutdown();
    net::abortAllTransfers();
    core::beginShutdown();
    delete &window();
    sim().stop();
    return 0;
}
