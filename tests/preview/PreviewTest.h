#pragma once
// A started main window whose every service host goes to the in-process simulator, with helpers
// to choose the audio, click a row like a user and move the mouse over the preview bar.

#include "SimulatedMainWindowFixture.h"
#include "Simulator.h"
#include "catalog/Catalog.h"

#include <chrono>
#include <string>
#include <vector>

namespace previewtest {

servicesim::Simulator &simulator();

// Each preview test runs over loopback as it is and over a network with the round-trip time of a
// distant service (the simulator waits it before each answer and for each new connection).
class PreviewTest : public SimulatedMainWindowTest, public ::testing::WithParamInterface<std::chrono::milliseconds> {
protected:
    void SetUp() override;

    void chooseAudio(int index);
    // A left click on the row (0-based) of the list, as the mouse does it.
    void clickRow(ui::EpisodeListView *list, int row);
    // Requests that reached a host, and the paths of those to PPTV's image host.
    int requestCount(std::string_view host) const;
    int thumbnailRequestCount() const;
    std::vector<std::string> sheetPaths() const;
    // The catalogue's Mandarin cell of episode n.
    static std::string mandarin(catalog::TableId table, int n);
    // A mouse move through the window system to client coordinates (x, y) of the main window.
    void moveMouseTo(int clientX, int clientY);
    // The client y of the bar's middle.
    int barMiddleY() const;
    bool waitForPreview();
};

// The networks every preview test runs on, and their names in the test list.
inline auto networks() {
    using namespace std::chrono_literals;
    return ::testing::Values(0ms, 40ms);
}
std::string networkName(const ::testing::TestParamInfo<std::chrono::milliseconds> &info);

} // namespace previewtest
