// What the player pages may not do: read local files (also through a link planted beside the
// emulator), or let a movie script the page; and a player that is not found shows the program's
// note and leaves the mini player usable.

#include "FlashTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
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
    const QString config = documents.file("岚影迷_配置.ini");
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

// The program's note in the player area when it shows there with the emulator's own page (in
// English) hidden, or an empty text.
QString failureNote(QWidget *browser) {
    return runInPage(browser, QStringLiteral(R"JS(
            const player = document.querySelector("ruffle-embed, ruffle-object");
            const shadow = player && player.shadowRoot;
            const note = shadow && shadow.querySelector("#lanyingmi-failure");
            if (!note) return "";
            const hidden = [...shadow.querySelectorAll("#panic, #message-overlay")]
                               .every((e) => getComputedStyle(e).display === "none");
            const box = note.getBoundingClientRect();
            return hidden && getComputedStyle(note).display !== "none" && box.width > 0 ? note.textContent : "";)JS"),
                     3000)
        .toString();
}

TEST_F(FlashTest, AMissingPlayerShowsTheProgramsNoteAndTheWindowStaysUsable) {
    // The player host knows none of the ids asked for, and answers as real hosts do.
    servicesim::CannedResponse missing;
    missing.status = 404;
    missing.headers = {{"Cache-Control", "no-store"}};
    missing.body = "<html><body><h1>404 Not Found</h1></body></html>";
    sim().setResponse(net::kPlayerHost, "/sohu_20140917.swf", missing);

    chooseAudio(1);
    clickEpisode(11);
    QWidget *player = play();
    ASSERT_NE(player, nullptr);
    chooseSite(player, 0); // the site list keeps the last choice
    QWidget *browser = child(player, "超文本浏览框1");
    // The program's note shows in the player area; the emulator's own page (English) stays hidden.
    const auto noteShown = [&] { return failureNote(browser); };
    QString note;
    ASSERT_TRUE(testsupport::waitUntil([&] { return !(note = noteShown()).isEmpty(); }, 30000)) << "no note";
    EXPECT_EQ(note, QStringLiteral("视频加载失败，请换一个网站或稍后再试"));
    // And on the screen: light text on the black area.
    const auto lightPixels = [&] {
        const QImage area = grabArea(browser);
        qint64 light = 0;
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                light += qGray(area.pixel(x, y)) > 160;
        return light;
    };
    EXPECT_TRUE(testsupport::waitUntil([&] { return lightPixels() > 200; }, 10000)) << "the note is not on screen";
    saveShot(player, "failure-note");
    EXPECT_TRUE(player->windowTitle().contains(QStringLiteral("第12集"))) << player->windowTitle().toStdString();

    // Next still steps, asks the player host for its episode and fails the same way.
    const size_t asked = sim().requestsTo(net::kPlayerHost).size();
    QTest::mouseClick(child(player, "超级按钮2"), Qt::LeftButton);
    EXPECT_TRUE(player->windowTitle().contains(QStringLiteral("第13集"))) << player->windowTitle().toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return sim().requestsTo(net::kPlayerHost).size() > asked; }, 30000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !noteShown().isEmpty(); }, 30000));

    // Once the host knows the ids again, previous plays its episode in the same window.
    sim().clearResponses();
    QTest::mouseClick(child(player, "超级按钮1"), Qt::LeftButton);
    EXPECT_TRUE(player->windowTitle().contains(QStringLiteral("第12集"))) << player->windowTitle().toStdString();
    EXPECT_TRUE(playsVideo(browser));

    // And another site plays.
    chooseSite(player, 2);
    EXPECT_TRUE(playsVideo(browser));
    EXPECT_EQ(miniPlayer(), player);
}

// A movie whose answer is cut short is no movie: the page shows the program's note rather than
// half a movie taken for a whole one.
TEST_F(FlashTest, AMovieCutShortShowsTheProgramsNote) {
    sim().setFault(net::kPlayerHost, servicesim::Fault::ShortBody);
    QWidget *browser = playOnSite(1, 11, 0);
    ASSERT_NE(browser, nullptr);
    QString note;
    EXPECT_TRUE(testsupport::waitUntil([&] { return !(note = failureNote(browser)).isEmpty(); }, 30000))
        << "no note for a movie cut short";
    EXPECT_EQ(note, QStringLiteral("视频加载失败，请换一个网站或稍后再试"));
}

// The emulator's folder serves its own files only: a symbolic link planted there, leading to a
// file outside it, is not followed.
TEST_F(FlashTest, ALinkPlantedInTheEmulatorsFolderIsNotFollowed) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString secretFile = outside.filePath(QStringLiteral("secret.txt"));
    {
        QFile file(secretFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("only-the-program-reads-this");
    }
    const QString name = QStringLiteral("planted-%1.js").arg(QCoreApplication::applicationPid());
    const QString link = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ruffle/") + name);
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(secretFile, link));
    struct Unplant {
        QString link;
        ~Unplant() { QFile::remove(link); }
    } unplant{link};

    QWidget holder;
    QWidget *page = browserMadeAhead(&holder);
    ASSERT_NE(webView(page), nullptr);
    // The emulator's own script is served from the same folder; the planted link is not.
    const QString seen = runInPage(page, QStringLiteral(R"JS(
        const read = (url) => new Promise((done) => {
          const request = new XMLHttpRequest();
          request.open("GET", url);
          request.onload = () => done(request.status + ":" + request.responseText.slice(0, 40));
          request.onerror = () => done("refused");
          request.send();
        });
        const own = await read("/ruffle/ruffle.js");
        return (own.startsWith("200:") ? "own served" : own) + " | " + await read("/ruffle/%1");)JS")
                                       .arg(name),
                                   20000)
                             .toString();
    EXPECT_EQ(seen, QStringLiteral("own served | refused"));
}

// The program fetches a movie's loads for it and hands the answers back, so a movie must not
// reach this machine or its network through it: what a page of the web could not read by itself.
TEST_F(FlashTest, LoadsForThePageNeverReachThisMachineOrItsNetwork) {
    const std::string secret = "only-this-machine-may-read-this";
    for (const char *host : {"127.0.0.1", "localhost"})
        sim().setResponse(host, "/secret", {200, {}, secret, "text/plain"});
    QWidget holder;
    QWidget *page = browserMadeAhead(&holder);
    ASSERT_NE(webView(page), nullptr);
    const QString port = QString::number(sim().port());
    const QString seen = runInPage(page, QStringLiteral(R"JS(
        const read = async (url) => { try { return await (await fetch(url)).text(); } catch (e) { return "refused"; } };
        const seen = [];
        for (const host of ["127.0.0.1", "localhost", "[::1]", "[::ffff:127.0.0.1]", "0x7f.1"])
          seen.push(await read("http://" + host + ":%1/secret"));
        return seen.join(" | ");)JS")
                                       .arg(port),
                                   30000)
                             .toString();
    EXPECT_EQ(seen.toStdString(), "refused | refused | refused | refused | refused");
}

} // namespace
} // namespace flashtest
