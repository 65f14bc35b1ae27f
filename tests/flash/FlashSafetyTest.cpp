// What the player pages may not do: read local files, or let a movie script the page; and a
// player that is not found leaves the mini player usable.

#include "FlashTest.h"

#include "playback/Browser.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QTest>
#include <QUrl>

namespace flashtest {
namespace {

QString jsString(const QString &text) {
    return QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

TEST_F(FlashTest, PageScriptsCannotReadTheConfigurationFile) {
    chooseAudio(0);
    clickEpisode(11);
    QWidget *player = play();
    ASSERT_NE(player, nullptr);
    QWidget *browser = child(player, "超文本浏览框1");
    ASSERT_TRUE(playsVideo(browser));

    // The configuration file in the documents folder, beside the page file.
    const QString config = QString::fromStdString(documents.file("岚影迷_配置.ini"));
    {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[version]\r\nsecret=only-the-program-reads-this\r\n");
    }
    const QString script = QStringLiteral(R"JS(
        const file = %1, name = %2;
        const sibling = new URL(encodeURIComponent(name), location.href).href;
        const byFetch = async (url) => { try { return await (await fetch(url)).text(); } catch (e) { return "refused"; } };
        const byRequest = (url) => new Promise((done) => {
          try {
            const request = new XMLHttpRequest();
            request.open("GET", url);
            request.onload = () => done(request.responseText);
            request.onerror = () => done("refused");
            request.send();
          } catch (e) { done("refused"); }
        });
        const byFrame = (url) => new Promise((done) => {
          const frame = document.createElement("iframe");
          frame.onload = () => { try { done(frame.contentDocument.body.innerText); } catch (e) { done("refused"); } };
          setTimeout(() => done("no load"), 3000);
          frame.src = url;
          document.body.appendChild(frame);
        });
        return [await byFetch(file), await byRequest(file), await byFetch(sibling), await byRequest(sibling),
                await byFrame(file)].join(" | ");)JS")
                               .arg(jsString(QUrl::fromLocalFile(config).toString()), jsString(QFileInfo(config).fileName()));
    const QString seen = runInPage(browser, script, 20000).toString();
    ASSERT_FALSE(seen.isEmpty()) << "the page did not answer";
    EXPECT_FALSE(seen.contains(QStringLiteral("only-the-program-reads-this"))) << seen.toStdString();
    EXPECT_FALSE(seen.contains(QStringLiteral("error:"))) << seen.toStdString();
}

TEST_F(FlashTest, MoviesNeverScriptThePageWhateverTheTemplateSays) {
    // The iQiyi template asks for allowscriptaccess="always".
    chooseAudio(1);
    clickEpisode(11);
    QWidget *player = play();
    ASSERT_NE(player, nullptr);
    chooseSite(player, 2);
    QWidget *browser = child(player, "超文本浏览框1");
    ASSERT_TRUE(playsVideo(browser));
    const QVariant access = runInPage(browser, QStringLiteral(R"JS(
        const player = document.querySelector("ruffle-embed, ruffle-object");
        if (!player) return "no player";
        return String(player.ruffle().loadedConfig.allowScriptAccess);)JS"));
    EXPECT_EQ(access.toString(), QStringLiteral("false"));
}

TEST_F(FlashTest, AMissingPlayerShowsTheEmulatorsErrorAndTheWindowStaysUsable) {
    // The player host knows none of the ids asked for.
    servicesim::CannedResponse missing;
    missing.status = 404;
    missing.headers = {{"Access-Control-Allow-Origin", "*"}, {"Cache-Control", "no-store"}};
    missing.body = "<html><body><h1>404 Not Found</h1></body></html>";
    sim().setResponse(net::kPlayerHost, "/sohu_20140917.swf", missing);

    chooseAudio(1);
    clickEpisode(11);
    QWidget *player = play();
    ASSERT_NE(player, nullptr);
    chooseSite(player, 0); // the site list keeps the last choice
    QWidget *browser = child(player, "超文本浏览框1");
    const auto errorShown = [&] {
        return runInPage(browser, QStringLiteral(R"JS(
            const player = document.querySelector("ruffle-embed, ruffle-object");
            return Boolean(player && player.shadowRoot && player.shadowRoot.querySelector("#panic"));)JS"),
                         3000)
            .toBool();
    };
    ASSERT_TRUE(testsupport::waitUntil(errorShown, 30000)) << "no error state";
    const QString title = player->windowTitle();
    EXPECT_TRUE(title.contains(QStringLiteral("第12集"))) << title.toStdString();

    // Next and previous still step, each asking the player host for its episode.
    const size_t asked = sim().requestsTo(net::kPlayerHost).size();
    QTest::mouseClick(child(player, "超级按钮2"), Qt::LeftButton);
    EXPECT_TRUE(player->windowTitle().contains(QStringLiteral("第13集"))) << player->windowTitle().toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return sim().requestsTo(net::kPlayerHost).size() > asked; }, 30000));
    ASSERT_TRUE(testsupport::waitUntil(errorShown, 30000));
    QTest::mouseClick(child(player, "超级按钮1"), Qt::LeftButton);
    EXPECT_TRUE(player->windowTitle().contains(QStringLiteral("第12集"))) << player->windowTitle().toStdString();
    ASSERT_TRUE(testsupport::waitUntil(errorShown, 30000));

    // Another site plays.
    chooseSite(player, 2);
    EXPECT_TRUE(playsVideo(browser));
    EXPECT_EQ(miniPlayer(), player);
}

} // namespace
} // namespace flashtest
