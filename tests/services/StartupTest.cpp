// The main window's start-up starts the notice and the visit counter after the list fill, and
// its menu items "公告" and "我要留言" reach the services.

#include "ServicesTest.h"
#include "app/MainWindow.h"
#include "core/Startup.h"
#include "net/HttpRequest.h"
#include "net/Services.h"
#include "services/FeedbackWindow.h"

#include <QAction>

namespace servicestest {
namespace {

class StartupTest : public ServicesTest {
protected:
    void TearDown() override {
        window.reset();
        core::setStartupServicesEnabled(false);
        ServicesTest::TearDown();
    }
    void start() {
        window = std::make_unique<app::MainWindow>(state);
        state.playerPagePath = documents.file("岚影目录.htm");
        window->show();
        ASSERT_TRUE(testsupport::waitForWorkers(20000));
    }
    void trigger(const char *action) { window->findChild<QAction *>(QString::fromUtf8(action))->trigger(); }

    core::ProgramState state;
    std::unique_ptr<app::MainWindow> window;
};

TEST_F(StartupTest, NoticeAndCounterRunAtStartAndTheCounterNamesItsOrigin) {
    core::setStartupServicesEnabled(true);
    start();
    // They start once the filled list is shown, each as a job of the pool.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sim().counterVisits() == 1; }, 20000));
    ASSERT_TRUE(testsupport::waitForWorkers(20000));
    EXPECT_EQ(requestsTo(net::kNoteHost).size(), 1u);
    EXPECT_EQ(sim().counterVisits(), 1);

    const auto counted = requestsTo(net::kCounterHost);
    ASSERT_EQ(counted.size(), 1u);
    EXPECT_EQ(counted[0].method, "GET");
    EXPECT_EQ(counted[0].target, "/stat.htm?id=1253447102");
    // In this order: the two lines of the counter, then the page request's defaults.
    const std::vector<std::string> expected = {
        "Host:" + std::string(net::kCounterHost), "Referer:" + std::string(net::kBoardHomeAddress), "Accept: */*",
        "Accept-Language: zh-cn", "Content-Type: application/x-www-form-urlencoded"};
    std::vector<std::string> lines;
    for (const std::string &line : counted[0].headerLines)
        if (line.rfind("User-Agent:", 0) != 0)
            lines.push_back(line);
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(counted[0].header("User-Agent"), net::kDefaultAgent);

    // "公告" shows what the notice found.
    trigger("公告");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, servicesim::Scenario{}.announcement);
}

TEST_F(StartupTest, TurnedOffTheStartReachesNoService) {
    start();
    EXPECT_TRUE(sim().requests().empty());
    trigger("公告");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"暂无公告"});
}

TEST_F(StartupTest, FeedbackMenuOpensTheFeedbackWindow) {
    start();
    QString shown;
    whileModal<services::FeedbackWindow>([&] { trigger("我要留言"); },
                                         [&](services::FeedbackWindow &feedback) {
                                             shown = feedback.windowTitle();
                                             feedback.cancelButton->click();
                                         });
    EXPECT_EQ(shown, "留言");
}

} // namespace
} // namespace servicestest
