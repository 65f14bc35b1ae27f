// The program's workers where they meet: the start's list fill, notice and counter are still
// running when the user switches the audio, clicks a burst of rows (thumbnail and preview workers)
// and types a search (a fill job per keystroke). The other tests start each of these on a window
// whose start has finished; here they overlap, which is where the race detector (./x tsan) has to
// look. In every build the end state must be the last click's and the last keystroke's.

#include "ServicesTest.h"
#include "app/MainWindow.h"
#include "app/MainWindowControls.h"
#include "catalog/Catalog.h"
#include "core/Startup.h"
#include "net/Services.h"
#include "ui/EpisodeListModel.h"

#include <QTest>

#include <memory>

namespace servicestest {
namespace {

class ThreadsMeetTest : public ServicesTest {
protected:
    void TearDown() override {
        ASSERT_TRUE(testsupport::waitForWorkers(30000));
        window.reset();
        core::setStartupServicesEnabled(false);
        ServicesTest::TearDown();
    }
    app::MainWindowControls controls() const { return app::controlsOf(*window); }
    void clickRow(int row) {
        ui::EpisodeListView *list = controls().tvList;
        const QModelIndex index = list->model()->index(row, 1);
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(index).center());
    }
    static QString mandarin(catalog::TableId table, int n) { return catalog::tables()[table].value(n); }

    core::ProgramState state;
    std::unique_ptr<app::MainWindow> window;
};

TEST_F(ThreadsMeetTest, ClicksAndKeystrokesWhileTheStartsWorkersRun) {
    core::setStartupServicesEnabled(true);
    window = std::make_unique<app::MainWindow>(state);
    state.playerPagePath = documents.file("岚影目录.htm");
    window->show();

    // Mandarin at once, and clicks as soon as its first ten rows stand (their PPTV column tells
    // them from the Japanese rows of the start's fill).
    controls().audioChoice->setCurrentIndex(1);
    emit controls().audioChoice->activated(1);
    const ui::EpisodeListModel *rows = controls().tvList->episodes();
    ASSERT_TRUE(eventually([&] { return rows->rowCount() >= 10 && !rows->cell(9, 7).isEmpty(); }));
    for (int row = 0; row < 10; ++row)
        clickRow(row);
    controls().searchField->setFocus();
    testsupport::typeText(controls().searchField, "1234");
    controls().searchField->backspace();
    controls().searchField->backspace();
    // The notice and the counter start on a timer once the filled list has painted, which on a busy
    // machine may come after all of the above: idle workers say nothing until both have asked.
    ASSERT_TRUE(eventually([&] { return !requestsTo(net::kNoteHost).empty() && sim().counterVisits() > 0; }, 60000));
    ASSERT_TRUE(testsupport::waitForWorkers(30000));

    EXPECT_EQ(requestsTo(net::kNoteHost).size(), 1u);
    EXPECT_EQ(sim().counterVisits(), 1);
    EXPECT_EQ(state.chosen.pptvId, mandarin(catalog::TableId::MandarinPptvIds, 10));
    EXPECT_TRUE(window->slidePreview()->ready());
    EXPECT_EQ(controls().searchField->text(), "12");
    // Every row whose number and title hold "12", and nothing else.
    const ui::EpisodeListModel *results = controls().searchResults->episodes();
    int expected = 0;
    for (int i = 0; i < rows->rowCount(); ++i)
        expected += (rows->row(i)->number() + rows->row(i)->title()).contains("12");
    ASSERT_GT(expected, 0);
    ASSERT_EQ(results->rowCount(), expected);
    for (int i = 0; i < results->rowCount(); ++i)
        EXPECT_TRUE((results->row(i)->number() + results->row(i)->title()).contains("12")) << i;
}

} // namespace
} // namespace servicestest
