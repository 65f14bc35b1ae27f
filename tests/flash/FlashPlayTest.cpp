// "播放" shows the video: each site's player plays in the mini player's browser against the
// simulator, the trailer page plays in a browser of the same module, and right clicks open no menu.

#include "FlashTest.h"

#include "playback/Browser.h"
#include "core/PlayerPage.h"
#include "core/Files.h"

#include <QFile>
#include <QPointer>
#include <QTest>
#include <QWebEngineView>

#include <memory>

namespace flashtest {
namespace {

struct SitePlay {
    const char *name;
    int audio;    // 0 Japanese, 1 Mandarin
    int site;     // in the mini player's site list
    const char *host;
    const char *path;
    const char *parameter; // the play id's parameter in the player's address
};

void PrintTo(const SitePlay &c, std::ostream *out) { *out << c.name; }

class SitePlayTest : public FlashTest, public testing::WithParamInterface<SitePlay> {};

TEST_P(SitePlayTest, PlayShowsTheVideoAndARightClickOpensNoMenu) {
    const SitePlay &c = GetParam();
    chooseAudio(c.audio);
    clickEpisode(11);
    QWidget *player = play();
    ASSERT_NE(player, nullptr);
    chooseSite(player, c.site);
    QWidget *browser = child(player, "超文本浏览框1");
    ASSERT_NE(webView(browser), nullptr);

    // The player host sends no header that lets the page read its answer: the program fetches it.
    EXPECT_TRUE(playsVideo(browser)) << "the player area did not change";
    saveShot(player, c.name);
    // The movie asked for is the episode's: its player, with the play id of the page.
    const auto requests = sim().requestsTo(c.host);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().path, c.path);
    EXPECT_NE(requests.back().target.find(std::string(c.parameter) + "="), std::string::npos)
        << requests.back().target;
    // Fetched by the program, not by the page: no cross-origin request, and the page's agent.
    EXPECT_EQ(requests.back().header("Origin"), "");
    EXPECT_EQ(requests.back().header("Referer"), "");
    EXPECT_NE(requests.back().header("User-Agent").find("QtWebEngine"), std::string::npos)
        << requests.back().header("User-Agent");

    rightClick(browser);
    QTest::qWait(500);
    EXPECT_TRUE(noMenuOpen());
    EXPECT_FALSE(emulatorMenuOpen(browser));
}

INSTANTIATE_TEST_SUITE_P(
    Sites, SitePlayTest,
    testing::Values(SitePlay{"SohuById", 0, 0, "player.lanyingmi.net", "/sohu_20140917.swf", "?id"},
                    SitePlay{"SohuByVid", 1, 0, "player.lanyingmi.net", "/sohu_20140917.swf", "vid"},
                    SitePlay{"Letv", 1, 1, "player.lanyingmi.net", "/20150110_letv.swf", "&id"},
                    SitePlay{"Iqiyi", 1, 2, "www.iqiyi.com", "/player/20140730103714/Player.swf", "definitionID"}),
    [](const testing::TestParamInfo<SitePlay> &info) { return std::string(info.param.name); });

// A movie of one frame whose action loads the movie at `address` in its place (getURL to _level0),
// as players load their further files.
std::string loaderMovie(const std::string &address) {
    const auto u16 = [](size_t v) { return std::string{char(v & 0xff), char((v >> 8) & 0xff)}; };
    const auto u32 = [&](size_t v) { return u16(v & 0xffff) + u16(v >> 16); };
    const std::string getUrl = address + '\0' + "_level0" + '\0';
    const std::string action = "\x83" + u16(getUrl.size()) + getUrl + '\0';
    std::string body = std::string("\x78\x00\x05\x5F\x00\x00\x0F\xA0\x00", 9) + u16(24 << 8) + u16(1);
    body += u16((12 << 6) | 0x3f) + u32(action.size()) + action; // DoAction, long form
    body += u16(1 << 6) + u16(0);                                 // ShowFrame, End
    return "FWS\x08" + u32(8 + body.size()) + body;
}

// A movie that loads a further movie: that load goes through the program too, with the first
// movie's address as its Referer, and its video plays.
TEST_F(FlashTest, AMovieThatLoadsAnotherMoviePlaysIt) {
    const std::string second = "http://player.lanyingmi.net/20150110_letv.swf?autoPlay=1&id=78767656";
    servicesim::CannedResponse loader;
    loader.contentType = "application/x-shockwave-flash";
    loader.headers = {{"Cache-Control", "no-store"}};
    loader.body = loaderMovie(second);
    sim().setResponse(net::kPlayerHost, "/sohu_20140917.swf", loader);
    QWidget *browser = playOnSite(0, 11, 0);
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(playsVideo(browser)) << "the second movie did not play";
    std::string first, referer;
    for (const auto &request : sim().requestsTo(net::kPlayerHost)) {
        if (request.path == "/sohu_20140917.swf")
            first = "http://player.lanyingmi.net" + request.target;
        if (request.path == "/20150110_letv.swf")
            referer = request.header("Referer");
    }
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(referer, first);
}

// A player answer that comes slowly streams through the program and plays when it is in; one
// still coming when the mini player closes is given up at once: the host sees the connection end.
TEST_F(FlashTest, ASlowPlayerPlaysAndClosingTheWindowEndsItsTransfer) {
    sim().setThrottle(net::kPlayerHost, 400'000);
    QWidget *browser = playOnSite(0, 11, 0);
    ASSERT_NE(browser, nullptr);
    QWidget *player = browser->window();
    EXPECT_TRUE(playsVideo(browser)) << "the slow movie did not play";
    EXPECT_TRUE(sim().abandonedAnswers().empty());

    // The next episode's movie trickles; the window closes while it comes.
    sim().setThrottle(net::kPlayerHost, 2'000);
    const size_t asked = sim().requestsTo(net::kPlayerHost).size();
    QTest::mouseClick(child(player, "超级按钮2"), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sim().requestsTo(net::kPlayerHost).size() > asked; }, 30000));
    player->close();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !sim().abandonedAnswers().empty(); }, 20000))
        << "the transfer went on after the window closed";
    const auto abandoned = sim().abandonedAnswers();
    ASSERT_FALSE(abandoned.empty());
    EXPECT_EQ(abandoned.front(), "player.lanyingmi.net /sohu_20140917.swf");
}

// Play after play, each in a new mini player closed before the next, as a fan goes through the
// episodes: every one of them shows its movie.
TEST_F(FlashTest, TenPlaysInARowEachShowTheirMovie) {
    for (int play = 0; play < 10; ++play) {
        QWidget *browser = playOnSite(1, play, play % 2);
        ASSERT_NE(browser, nullptr) << "play " << play;
        EXPECT_TRUE(playsVideo(browser)) << "play " << play << " shows no movie";
        QPointer<QWidget> player = browser->window();
        player->close();
        ASSERT_TRUE(testsupport::waitUntil([&] { return player.isNull(); }, 30000)) << "play " << play;
    }
}

// A player host that ends its answer a while after the last byte: the page has read the whole
// movie before the end comes, and learns of the end when it does.
TEST_F(FlashTest, AMovieWhoseAnswerEndsLatePlays) {
    servicesim::Scenario scenario;
    scenario.playerEndHeld = std::chrono::milliseconds(1500);
    sim().setScenario(scenario);
    QWidget *browser = playOnSite(0, 11, 0);
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(playsVideo(browser)) << "the movie never started";
    EXPECT_EQ(runInPage(browser, QStringLiteral("return document.querySelector('ruffle-embed').readyState;")).toInt(), 2);
}

// The emulator is ticked at the movie's own rate (the simulator's movie: 15 frames a second), not
// at the screen's sixty, and the picture moves. A busy machine can only make ticks later, never
// closer together, so the check holds under any load.
TEST_F(FlashTest, TheEmulatorTicksAtTheMoviesFrameRate) {
    QWidget *browser = playOnSite(0, 11, 0);
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(playsVideo(browser)) << "the movie never started";
    const double thirtyTicksMs = runInPage(browser, QStringLiteral(R"(
        return await new Promise((resolve) => {
          const ask = window.requestAnimationFrame;
          let ticks = 0, first = 0;
          window.requestAnimationFrame = (callback) => ask.call(window, (time) => {
            const now = performance.now();
            if (ticks++ === 0) first = now;
            if (ticks === 31) {
              window.requestAnimationFrame = ask;
              resolve(now - first);
            }
            callback(time);
          });
        });)"), 60000).toDouble();
    EXPECT_GE(thirtyTicksMs, 30 * 1000.0 / 15 * 0.9) << "30 ticks came in " << thirtyTicksMs << " ms";
    EXPECT_TRUE(playsVideo(browser)) << "the picture stood still";
}

// A player wholly covered by another window is out of sight for its page, as a minimised one is:
// the movie goes on (the emulator is ticked from its own timer) and the picture it shows stays as
// it was; with half of it uncovered the page is in sight again and the picture moves.
TEST_F(FlashTest, APlayerCoveredByAnotherWindowDrawsNothingUntilUncovered) {
    QWidget *browser = playOnSite(0, 11, 0);
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(playsVideo(browser)) << "the movie never started";
    const auto hidden = [&] {
        return runInPage(browser, QStringLiteral("return document.hidden;")).toBool();
    };
    ASSERT_FALSE(hidden());
    // The emulator's timer for a hidden page is a worker: its requests for frames are counted.
    runInPage(browser, QStringLiteral(R"(
        window.lymTicks = 0;
        const PageWorker = window.Worker;
        window.Worker = function (...made) {
          const worker = new PageWorker(...made);
          worker.addEventListener("message", () => ++window.lymTicks);
          return worker;
        };
        return true;)"));
    const auto ticks = [&] { return runInPage(browser, QStringLiteral("return window.lymTicks;")).toInt(); };
    QFile pictureSum(QStringLiteral(LYM_TEST_COMMON_DIR "/shown-picture.js"));
    ASSERT_TRUE(pictureSum.open(QIODevice::ReadOnly));
    const QString shownPicture =
        QStringLiteral("return (\n") + QString::fromUtf8(pictureSum.readAll()) + QStringLiteral("\n);");

    QWidget *player = browser->window();
    QWidget cover; // another program's window, over the whole player
    cover.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    cover.setGeometry(player->frameGeometry().adjusted(-8, -8, 8, 8));
    cover.show();
    ASSERT_TRUE(testsupport::waitUntil(hidden, 30000)) << "the covered player's page is in sight";
    ASSERT_TRUE(testsupport::waitUntil([&] { return ticks() >= 15; }, 30000))
        << "the movie stopped while covered";
    const QVariant picture = runInPage(browser, shownPicture);
    ASSERT_NE(picture.toLongLong(), -1) << "the player page has no canvas it draws into";
    const int before = ticks();
    ASSERT_TRUE(testsupport::waitUntil([&] { return ticks() >= before + 15; }, 30000));
    EXPECT_EQ(runInPage(browser, shownPicture), picture) << "the covered player drew its frames";

    // Half of the player uncovered: in sight again, and moving.
    cover.setGeometry(player->frameGeometry().adjusted(-8, -8, -player->frameGeometry().width() / 2, 8));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !hidden(); }, 30000))
        << "the half-covered player stays out of sight";
    EXPECT_TRUE(playsVideo(browser)) << "the picture stood still once uncovered";
}

// While the movie loads the player area is black, as a player's stage is, never white.
TEST_F(FlashTest, ThePlayerAreaIsBlackUntilTheFirstFrame) {
    sim().setFault(net::kPlayerHost, servicesim::Fault::Stall); // the movie never comes
    chooseAudio(0);
    clickEpisode(11);
    QWidget *player = play();
    ASSERT_NE(player, nullptr);
    QWidget *browser = child(player, "超文本浏览框1");
    // The emulator has taken the page's player over and waits for the movie.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return runInPage(browser, QStringLiteral("return Boolean(document.querySelector('ruffle-embed'));"), 3000)
                .toBool();
        },
        30000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sim().requestsTo(net::kPlayerHost).empty(); }, 30000));
    QTest::qWait(500);
    const QImage area = grabArea(browser);
    ASSERT_FALSE(area.isNull());
    qint64 dark = 0;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            dark += qGray(area.pixel(x, y)) < 24;
    EXPECT_GT(double(dark) / (double(area.width()) * area.height()), 0.99);
}

// The browser the start-up warm-up made ahead becomes the mini player's: the first play shows
// the video in it, and the next browser asked for is a new one.
TEST_F(FlashTest, FirstPlayAfterTheWarmUpPlaysInTheBrowserMadeAhead) {
    bool warmed = false;
    playback::warmUpBrowser([&] { warmed = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return warmed; }, 60000));
    chooseAudio(0);
    clickEpisode(11);
    QWidget *player = play();
    ASSERT_NE(player, nullptr);
    QWidget *browser = child(player, "超文本浏览框1");
    ASSERT_NE(webView(browser), nullptr);
    EXPECT_TRUE(browser->isVisible());
    EXPECT_TRUE(playsVideo(browser)) << "the player area did not change";

    QWidget other;
    QWidget *next = playback::createBrowser(&other);
    EXPECT_NE(next, browser);
    EXPECT_EQ(next->parentWidget(), &other);
}

// A play while the warm-up still loads its blank page (a slow machine, a quick user) takes the
// browser being warmed and shows the movie in it all the same.
TEST_F(FlashTest, APlayDuringTheWarmUpShowsTheMovie) {
    playback::warmUpBrowser();
    QWidget *browser = playOnSite(0, 11, 0);
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(playsVideo(browser)) << "the player area did not change";
}

// The page the browser made ahead shows has run the emulator's core scripts, so that the first
// player page finds them in the page process as later ones do.
TEST_F(FlashTest, TheBrowserMadeAheadHasRunTheEmulatorsCoreScripts) {
    QWidget holder;
    QWidget *spare = browserMadeAhead(&holder);
    ASSERT_NE(webView(spare), nullptr);
    const QVariant counts = runInPage(spare, QStringLiteral(R"JS(
        const scripts = document.querySelectorAll('script[src*="/ruffle/core.ruffle."]').length;
        const ran = (self.webpackChunkruffle_selfhosted || []).length;
        return scripts + " " + ran;)JS"));
    const QStringList numbers = counts.toString().split(QLatin1Char(' '));
    ASSERT_EQ(numbers.size(), 2) << counts.toString().toStdString();
    EXPECT_GT(numbers[0].toInt(), 0) << "the page names no core script";
    EXPECT_EQ(numbers[1], numbers[0]) << "not every core script ran";
}

// The trailer's page, in the LeTV template, in a browser window of the same module.
TEST_F(FlashTest, TrailerPagePlaysInABrowserOfTheModule) {
    auto trailer = std::make_unique<QWidget>();
    trailer->resize(1109, 652);
    QWidget *browser = playback::createBrowser(trailer.get());
    ASSERT_NE(webView(browser), nullptr);
    browser->setGeometry(-2, -2, 1124, 623);
    trailer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(trailer.get()));
    const QString page = documents.file("trailer.htm");
    ASSERT_TRUE(core::writePlayerPageFile(page, core::letvPageTemplate(), core::kTrailerPlayId));
    playback::browserLoad(browser, QUrl::fromLocalFile(page));

    EXPECT_TRUE(playsVideo(browser));
    const auto requests = sim().requestsTo(net::kPlayerHost);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().target.find("/20150110_letv.swf?autoPlay=1&id=78767656"), 0u);
    rightClick(browser);
    QTest::qWait(500);
    EXPECT_TRUE(noMenuOpen());
    EXPECT_FALSE(emulatorMenuOpen(browser));
    // The emulator hands a right click with Shift to the browser, whose own menu stays closed too.
    rightClick(browser, Qt::ShiftModifier);
    QTest::qWait(500);
    EXPECT_TRUE(noMenuOpen());
}

} // namespace
} // namespace flashtest
