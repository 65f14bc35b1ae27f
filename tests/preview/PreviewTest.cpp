/*
 * Implements the preview fixture over the one simulator shared by every test: it is registered as
 * a global gtest environment, each latency parameter gets a name in the test list, and each test's
 * latency is set only after the base setup. The helpers act on the window as a user would
 * (choosing the audio, clicking a row, moving the mouse) and read back the requests that reached
 * the simulator's hosts.
 */
#include "PreviewTest.h"

#include "SharedSimulatorEnvironment.h"
#include "catalog/Catalog.h"
#include "text/Gbk.h"
#include "net/Services.h"

#include <QCursor>
#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace previewtest {

namespace {
// Registering during static initialisation puts the shared simulator environment in place before
// any test runs; the variable exists only to hold that call.
[[maybe_unused]] ::testing::Environment *const simulatorEnvironment =
    ::testing::AddGlobalTestEnvironment(new servicesim::SharedSimulatorEnvironment);
} // namespace

servicesim::Simulator &simulator() { return servicesim::sharedSimulator(); }

std::string networkName(const ::testing::TestParamInfo<std::chrono::milliseconds> &info) {
    // For example 0 ms is named "Loopback" and 40 ms "Latency40ms".
    return info.param.count() == 0 ? "Loopback" : "Latency" + std::to_string(info.param.count()) + "ms";
}

void PreviewTest::SetUp() {
    SimulatedMainWindowTest::SetUp();
    // The window's start-up requests are done by now; what the test does goes over the network.
    sim().setLatency(GetParam());
}

void PreviewTest::chooseAudio(int index) {
    controls().audioChoice->setCurrentIndex(index);
    // setCurrentIndex alone emits no activated signal, so it is emitted here as a user's pick
    // would be.
    emit controls().audioChoice->activated(index);
    ASSERT_TRUE(testsupport::waitForWorkers());
}

void PreviewTest::clickRow(ui::EpisodeListView *list, int row) {
    // Scrolling first keeps the centre of the row's rectangle inside the viewport, where the click
    // lands.
    const QModelIndex index = list->model()->index(row, 1);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(index).center());
}

int PreviewTest::requestCount(std::string_view host) const {
    return static_cast<int>(simulator().requestsTo(host).size());
}

int PreviewTest::thumbnailRequestCount() const {
    int count = 0;
    // A thumbnail counts on whichever of the picture hosts it went to.
    for (std::string_view host : net::kIqiyiPictureHosts)
        count += requestCount(host);
    return count;
}

std::vector<std::string> PreviewTest::sheetPaths() const {
    std::vector<std::string> paths;
    for (const auto &request : simulator().requestsTo(net::kPptvImageHost))
        paths.push_back(request.path);
    return paths;
}

std::string PreviewTest::mandarin(catalog::TableId table, int n) {
    return text::toGbk(catalog::tables()[table].value(n)).toStdString(); // as the network gets it
}

void PreviewTest::moveMouseTo(int clientX, int clientY) {
    QWidget *client = window->centralWidget();
    const QPoint inWindow = client->mapTo(window.get(), QPoint(clientX, clientY));
    // Qt drops a move to where the cursor already is, as a test run before may have left it.
    if (QCursor::pos() == window->mapToGlobal(inWindow)) {
        // The one-pixel step aside makes the final move a real change that Qt delivers.
        QTest::mouseMove(window.get(), inWindow - QPoint(1, 0));
        QCoreApplication::processEvents();
    }
    QTest::mouseMove(window.get(), inWindow);
    QCoreApplication::processEvents();
}

int PreviewTest::barMiddleY() const {
    return controls()
        .previewBar->mapTo(window->centralWidget(), QPoint(0, controls().previewBar->height() / 2))
        .y();
}

bool PreviewTest::waitForPreview() { return testsupport::waitForWorkers(20000); }

} // namespace previewtest
