// The remote notice at the simulator: the note page's fields, the newly aired episodes file and
// the restart, the version test with the board lookup and the update question, and "公告".

#include "services/Notice.h"
#include "ServicesTest.h"
#include "catalog/Catalog.h"
#include "core/Board.h"
#include "core/Files.h"
#include "core/Places.h"
#include "core/Scripts.h"
#include "net/HttpRequest.h"
#include "net/Services.h"
#include "services/UpdateWindow.h"
#include "text/Gbk.h"

#include <QFileInfo>
#include <QLabel>
#include <QUrl>

#include <algorithm>

namespace servicestest {
namespace {

using text::gbk;

class NoticeTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        state.localVersion = "1.2";
        mainWindow.show();
        // The update question is declined unless a test says otherwise.
        answer = [](const Box &box) { return box.style == 65 ? 1 : 0; };
    }
    void TearDown() override {
        // Only a test that restarted removes the script: the run directory is every test's, and a
        // test running beside this one may have written its own script there a moment ago.
        const bool restarted = std::ranges::any_of(scriptRuns(), [](const ScriptRun &run) {
            return run.script == core::kRestartScriptName;
        });
        ServicesTest::TearDown();
        if (restarted)
            core::deleteFile(runDirectoryFile(core::kRestartScriptName));
    }
    void scenario(const std::function<void(servicesim::Scenario &)> &change) {
        servicesim::Scenario s;
        change(s);
        sim().setScenario(s);
    }
    // Starts the notice thread and waits for its end.
    void runNotice() {
        services::startNotice(state, &mainWindow);
        ASSERT_TRUE(testsupport::waitForWorkers(20000));
    }
    int boardRequests() const {
        return static_cast<int>(requestsTo(net::kBoardHomeHost).size() + requestsTo(net::kBoardContentHost).size());
    }
    static QString runDirectoryFile(std::string_view name) {
        return core::runDirectory() + u'/' + QString::fromUtf8(name);
    }
    std::string newlyAiredFile() const {
        return core::readFile(documents.file("岚影迷_最新集数.txt")).value_or("<none>");
    }

    core::ProgramState state;
    QWidget mainWindow;
};

TEST_F(NoticeTest, VersionTestAsksOnlyForANewerVersion) {
    struct Case {
        const char *version;
        bool fields;
        bool asks;
    };
    for (const Case &c : {Case{"1.3", true, true}, Case{"1.2", true, false}, Case{"", true, false},
                          Case{"1.3", false, false}, Case{"1.20000001", true, false}}) {
        SCOPED_TRACE(std::string(c.version) + (c.fields ? "" : " (no fields)"));
        scenario([&](servicesim::Scenario &s) {
            s.version = c.version;
            s.noteHasFields = c.fields;
        });
        sim().clearRequests();
        boxes.clear();
        state.notice = {};
        runNotice();
        EXPECT_EQ(requestsTo(net::kNoteHost).size(), 1u);
        EXPECT_EQ(boardRequests() > 0, c.asks);
        EXPECT_EQ(state.notice.remoteVersion.toStdString(), c.fields ? c.version : "");
        if (c.asks) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "获取到新版本，是否更新？");
            EXPECT_EQ(boxes[0].caption, "更新提示：");
            EXPECT_EQ(boxes[0].style, 65);
            EXPECT_EQ(state.notice.updateFileAddress, servicesim::updateFileAddressFor("1.3"));
            // The list is asked for with the cookies of the content page's visit.
            const auto board = requestsTo(net::kBoardContentHost);
            ASSERT_EQ(board.size(), 2u);
            EXPECT_EQ(board[1].method, "POST");
            EXPECT_EQ(board[1].body, "Yz0=dq&Yz1=71840&Yz2=&Yz3=&Yz4=");
            EXPECT_NE(board[1].header("Cookie").find("ASP.NET_SessionId="), std::string::npos);
        } else {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(state.notice.updateFileAddress, "");
        }
    }
    EXPECT_TRUE(mainWindow.isVisible());
}

// The note page and the board's pages answered with a failing status are no pages, even when the
// bytes that come with them are the pages themselves: what they say is not taken, as when their
// host cannot be reached.
TEST_F(NoticeTest, PagesAnsweredWithAFailingStatusAreNotRead) {
    scenario([](servicesim::Scenario &s) { s.version = "1.3"; });
    // The real pages, fetched before any of them is made to fail.
    const net::PageResult note = net::httpRequest(net::kNotePageAddress);
    const net::PageResult home = net::httpRequest(net::kBoardHomeAddress);
    const std::string code = core::fetchBoardCode();
    net::PageRequest listRequest;
    listRequest.address = core::boardContentAddress(code);
    listRequest.method = net::PageRequest::Method::Post;
    listRequest.body = core::boardListForm();
    listRequest.cookies = core::fetchBoardCookies(code);
    const net::PageResult list = net::httpRequest(listRequest);
    ASSERT_TRUE(note.ok() && home.ok() && list.ok());
    ASSERT_NE(list.body.find("/note/fd.htm?"), std::string::npos);

    struct Case {
        const char *what;
        std::string_view host;
        std::string path;
        int status;
        const std::string &body;
        bool noteRead;
    };
    const Case cases[] = {
        {"note page 404", net::kNoteHost, std::string(net::kNotePagePath), 404, note.body, false},
        {"board home page 500", net::kBoardHomeHost,
         QUrl(QString::fromStdString(std::string(net::kBoardHomeAddress))).path().toStdString(), 500,
         home.body, true},
        {"board list 500", net::kBoardContentHost, "/Ccenter.aspx", 500, list.body, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim().clearResponses();
        sim().setResponse(c.host, c.path, {c.status, {}, c.body});
        boxes.clear();
        state.notice = {};
        runNotice();
        EXPECT_EQ(state.notice.remoteVersion.isEmpty(), !c.noteRead);
        EXPECT_TRUE(boxes.empty());
        EXPECT_TRUE(state.notice.updateFileAddress.empty());
    }
}

TEST_F(NoticeTest, AnnouncementIsShownWithItsMarkupUndone) {
    services::showAnnouncement(state);
    scenario([](servicesim::Scenario &s) { s.announcement = "a & b\r\n<b>c</b>"; });
    runNotice();
    services::showAnnouncement(state);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "暂无公告");
    EXPECT_EQ(boxes[1].text, "a & b\r\n<b>c</b>");
    EXPECT_EQ(boxes[1].caption, "公告");
    EXPECT_EQ(boxes[1].style, 64);
    EXPECT_EQ(state.notice.updateDescription.toStdString(), servicesim::Scenario{}.updateDescription);
}

TEST_F(NoticeTest, NewlyAiredEpisodesAreStoredAndTheProgramRestarts) {
    catalog::mergeNewlyAired(u"774|a|s774\r\n775|b|s775\r\n");
    ASSERT_EQ(catalog::tables()[catalog::TableId::JapaneseTitles].rowCount(), 775);
    scenario([](servicesim::Scenario &s) {
        s.version = "1.3"; // the restart comes first: the version test does not run in this process
        s.newlyAired = {{775, "t1", "s1"}, {776, "新的一集", "s2"}};
    });
    runNotice();
    EXPECT_EQ(newlyAiredFile(), gbk("775|t1|s1\r\n776|新的一集|s2\r\n"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "成功更新1集，点击确定完成更新");
    EXPECT_EQ(boxes[0].caption, "更新提示：");
    EXPECT_EQ(boxes[0].style, 64);

    // The restart: the script beside the program, run there, and the process ended at once.
    ASSERT_EQ(scriptRuns().size(), 1u);
    EXPECT_EQ(scriptRuns()[0].directory, core::runDirectory());
    EXPECT_EQ(scriptRuns()[0].script, "Restart.sh");
    const std::string program = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
    EXPECT_EQ(core::readFile(runDirectoryFile("Restart.sh")).value_or(""),
              "#!/bin/sh\nsleep 1\n./" + program + " </dev/null >/dev/null 2>&1 &\nrm -f ./Restart.sh\n");
    EXPECT_EQ(processEnds(), std::vector<bool>{false});
    EXPECT_EQ(boardRequests(), 0);
}

TEST_F(NoticeTest, NothingIsWrittenWhenTheFileOrTheCatalogueHasTheEpisodes) {
    scenario([](servicesim::Scenario &s) { s.newlyAired = {{790, "t", "s"}}; });
    // The catalogue holds them already.
    catalog::mergeNewlyAired(u"774|a|s\r\n775|a|s\r\n776|a|s\r\n");
    for (int row = 777; row <= 790; ++row)
        catalog::mergeNewlyAired(QString::number(row) + QStringLiteral("|a|s\r\n"));
    runNotice();
    EXPECT_EQ(newlyAiredFile(), "<none>");
    // The page lists only its newest episode, which the file holds already: the catalogue has
    // fewer rows than that number, yet nothing is rewritten and the program is not restarted
    // again (and again, at every start).
    catalog::buildTables();
    ASSERT_TRUE(core::writeFile(documents.file("岚影迷_最新集数.txt"), "790|t|s\r\n"));
    runNotice();
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(scriptRuns().empty());
    EXPECT_TRUE(processEnds().empty());
}

TEST_F(NoticeTest, AgreeingToUpdateHidesTheMainWindowForTheUpdateWindow) {
    scenario([](servicesim::Scenario &s) { s.version = "1.3"; });
    answer = [](const Box &box) { return box.style == 36 ? 5 : 0; };
    bool mainWindowHidden = false;
    std::string shownVersion;
    whileModal<services::UpdateWindow>([&] { runNotice(); },
                                       [&](services::UpdateWindow &update) {
                                           mainWindowHidden = mainWindow.isHidden();
                                           shownVersion = update.newestVersion->text().toStdString();
                                           update.close(); // the close box: "是否退出更新？", answered Yes
                                       });
    EXPECT_TRUE(mainWindowHidden);
    EXPECT_EQ(shownVersion, "1.3版");
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"获取到新版本，是否更新？", "是否退出更新？"}));
    EXPECT_EQ(programEnds(), 1);
}

} // namespace
} // namespace servicestest
