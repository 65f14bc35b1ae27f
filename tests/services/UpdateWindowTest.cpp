// The update window at the simulator: its texts, the size probe, the download with its progress
// and retries, the signature check, the update script, and every way out, each ending the program.

#include "ServicesTest.h"
#include "UpdateSigning.h"
#include "core/Files.h"
#include "core/Scripts.h"
#include "core/Signature.h"
#include "core/Threads.h"
#include "net/Control.h"
#include "net/Services.h"
#include "services/LinkLabel.h"
#include "services/UpdateWindow.h"
#include "text/Gbk.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include <unistd.h>

namespace servicestest {
namespace {

using text::gbk;

const std::string kAddress = servicesim::updateFileAddressFor("1.3");
const std::string kPath = "/release/lanyingmi-1.3.exe";

class UpdateWindowTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        state.localVersion = "1.2";
        state.notice.remoteVersion = "1.3";
        state.notice.updateDescription = QStringLiteral("新增最新剧集；修复若干问题；提升稳定性");
        state.notice.updateFileAddress = kAddress;
        QDir().mkpath(runPath());
        open(runPath());
    }
    void TearDown() override {
        window.reset();
        ServicesTest::TearDown();
    }
    void open(const QString &directory) {
        window.reset();
        window = std::make_unique<services::UpdateWindow>(state, directory);
        window->show();
    }
    // The update file of the simulator replaced by these bytes, with their signed manifest for
    // version 1.3 or this manifest. Beside it the detached signature of the bytes alone, as a
    // release may publish for programs that know no manifest: it vouches for no version.
    void serveFile(const std::string &bytes, std::optional<std::string> manifest = {}) {
        sim().setResponse(net::kUpdateFileHost, kPath, {200, {}, bytes, "application/octet-stream"});
        sim().setResponse(net::kUpdateFileHost, kPath + ".sig", {200, {}, servicesim::signUpdate(bytes)});
        sim().setResponse(net::kUpdateFileHost, kPath + ".manifest",
                          {200, {}, manifest.value_or(servicesim::updateManifest("1.3", bytes)), "text/plain"});
    }
    // Clicks "更新" and waits until the window takes input again: the size probe is over.
    void clickUpdate() {
        window->updateButton->click();
        ASSERT_TRUE(eventually([&] { return window->isEnabled(); }));
    }
    std::string status() const { return window->status->text().toStdString(); }
    bool finished() const { return !processEnds().empty(); }
    // The program's folder: its name holds characters GBK lacks, which the update never spells in GBK.
    QString runPath() const { return runDir.filePath(QStringLiteral("한국 岚影迷")); }
    QString downloaded() const { return QDir(runPath()).filePath(QStringLiteral("岚影迷.exe.tmp")); }
    std::vector<servicesim::RecordedRequest> downloads() const {
        std::vector<servicesim::RecordedRequest> found;
        for (auto &request : requestsTo(net::kUpdateFileHost))
            if (request.method == "GET" && request.path == kPath)
                found.push_back(request);
        return found;
    }

    core::ProgramState state;
    QTemporaryDir runDir;
    std::unique_ptr<services::UpdateWindow> window;
};

TEST_F(UpdateWindowTest, ShowsTheVersionsAndTheDescriptionOnLines) {
    EXPECT_EQ(window->windowTitle(), "更新");
    EXPECT_EQ(window->newestVersion->text(), "1.3版");
    EXPECT_EQ(window->status->text(), "当前版本：1.2   最新版本：");
    EXPECT_EQ(window->newestVersionTail->text(), "1.3");
    EXPECT_EQ(window->description->toPlainText(), "新增最新剧集\n修复若干问题\n提升稳定性");
    EXPECT_EQ(window->manualDownload->objectName(), "超级链接框1");
    EXPECT_EQ(window->progress->geometry(), QRect(16, 248, 376, 24));
    // Network texts are never read as markup.
    EXPECT_EQ(window->newestVersion->textFormat(), Qt::PlainText);
    EXPECT_EQ(window->status->textFormat(), Qt::PlainText);
}

TEST_F(UpdateWindowTest, UpdatesThroughTheScriptWhenTheFileIsSigned) {
    clickUpdate();
    EXPECT_FALSE(window->updateButton->isEnabled());
    EXPECT_FALSE(window->cancelButton->isEnabled());
    EXPECT_EQ(window->updateFileSize(), "2500000");
    EXPECT_EQ(window->updateFileSizeText(), "2.38 MB");
    EXPECT_TRUE(window->newestVersionTail->isHidden());
    EXPECT_EQ(window->status->width(), window->progress->width());
    ASSERT_TRUE(eventually([&] { return finished(); }, 20000));

    EXPECT_EQ(status(), "已完成");
    EXPECT_EQ(window->progress->value(), 100);
    EXPECT_EQ(window->percent->text(), "100%");
    EXPECT_EQ(core::readFile(downloaded()).value_or(""), servicesim::updateFileBytes(2'500'000));
    // The download names itself as the self-update does.
    const auto sent = downloads();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Accept"), "*/*");
    EXPECT_EQ(sent[0].header("Referer"), net::kBoardHomeAddress);
    EXPECT_EQ(sent[0].header("User-Agent"), "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:23.0) Gecko/20100101 Firefox/23.0");
    // The script beside the program, run there; the script ends the process.
    ASSERT_EQ(scriptRuns().size(), 1u);
    EXPECT_EQ(scriptRuns()[0].directory, runPath());
    EXPECT_EQ(scriptRuns()[0].script, "update.sh");
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_EQ(core::readFile(QDir(runPath()).filePath("update.sh")).value_or(""),
              core::updateShellText(program, ::getpid()));
    EXPECT_EQ(processEnds(), std::vector<bool>{true});
}

// With the update host silent, the size probe keeps the window (and the program) answering: the
// window waits disabled with the busy cursor while its event loop turns, and closing it ends the
// probe at once; nothing is downloaded.
TEST_F(UpdateWindowTest, SilentHostKeepsTheWindowAnsweringAndClosingEndsTheProbe) {
    // Only the stop can end the probe within the test's patience.
    net::testing::overrideTimeouts(net::Timeouts{std::chrono::seconds(60), std::chrono::seconds(60), {}});
    const std::shared_ptr<void> restore(nullptr, [](void *) { net::testing::overrideTimeouts({}); });
    sim().setFault(net::kUpdateFileHost, servicesim::Fault::Stall);
    window->updateButton->click();
    EXPECT_FALSE(window->isEnabled());
    EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor);
    EXPECT_EQ(status(), "分析文件...");
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    ASSERT_TRUE(eventually([&] { return requestsTo(net::kUpdateFileHost).size() == 1 && ticks >= 3; }));
    EXPECT_FALSE(window->isEnabled());

    window->close(); // "是否退出更新？" answered Yes
    ASSERT_TRUE(eventually([] { return core::runningWorkers() == 0; }, 20000));
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"是否退出更新？"});
    EXPECT_EQ(programEnds(), 1);
    EXPECT_TRUE(downloads().empty());
}

TEST_F(UpdateWindowTest, ProbeNeedsAThousandBytes) {
    serveFile(std::string(999, 'x'));
    clickUpdate();
    EXPECT_EQ(window->updateFileSize(), "999");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "下载失败，请重试。可以试试手动下载");
    EXPECT_EQ(boxes[0].caption, "错误：");
    EXPECT_EQ(boxes[0].style, 48);
    EXPECT_EQ(status(), "自动更新失败");
    EXPECT_TRUE(window->updateButton->isEnabled());
    EXPECT_TRUE(window->cancelButton->isEnabled());
    EXPECT_TRUE(downloads().empty());

    boxes.clear();
    const std::string file(1000, 'y');
    serveFile(file);
    clickUpdate();
    EXPECT_EQ(window->updateFileSizeText(), "1000 B");
    ASSERT_TRUE(eventually([&] { return finished(); }));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(core::readFile(downloaded()).value_or(""), file);
}

TEST_F(UpdateWindowTest, FileTheManifestDoesNotVouchForReplacesNothing) {
    const std::string file(4096, 'z');
    const std::string older(4096, 'o'); // the file of an older release, signed for its version
    const std::string manifest = servicesim::updateManifest("1.3", file);
    struct Case {
        const char *name;
        std::function<void()> serve;
    };
    const Case cases[] = {
        {"signature of another manifest", [&] {
             const std::string other = servicesim::updateManifest("1.3", "another file");
             serveFile(file, manifest.substr(0, manifest.find("ed25519 ")) + other.substr(other.find("ed25519 ")));
         }},
        {"no manifest, a detached signature only", [&] { sim().setResponse(net::kUpdateFileHost, kPath + ".manifest", {404, {}, "<html>404</html>"}); }},
        {"signed by a key the program does not trust", [&] {
             serveFile(file);
             core::testing::setUpdatePublicKey(std::string(64, 'a'));
         }},
        {"an older release offered as the new version", [&] { serveFile(older, servicesim::updateManifest("1.1", older)); }},
        {"signed for the installed version", [&] { serveFile(older, servicesim::updateManifest("1.2", older)); }},
        {"signed for a newer version than the one offered", [&] { serveFile(file, servicesim::updateManifest("1.4", file)); }},
        {"signed for another file", [&] { serveFile(file, servicesim::updateManifest("1.3", older)); }},
        {"signed for a longer file", [&] {
             serveFile(file, servicesim::updateManifest("1.3", 4097, servicesim::sha256Hex(file)));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim().clearResponses();
        serveFile(file);
        c.serve();
        boxes.clear();
        clickUpdate();
        ASSERT_TRUE(eventually([&] { return window->updateButton->isEnabled(); }, 20000));
        EXPECT_EQ(boxTexts(), std::vector<std::string>{"新版本文件的签名不对，程序没有被替换。可以试试手动下载"});
        EXPECT_EQ(status(), "自动更新失败");
        EXPECT_FALSE(core::fileExists(downloaded()));
        EXPECT_TRUE(scriptRuns().empty());
        EXPECT_TRUE(processEnds().empty());
        core::testing::setUpdatePublicKey(servicesim::updatePublicKeyHex());
    }
    // "手动下载" is still there.
    emit window->manualDownload->pressed();
    EXPECT_EQ(browserAddresses(), std::vector<std::string>{kAddress});
    EXPECT_EQ(programEnds(), 1);
}

TEST_F(UpdateWindowTest, FailedAttemptsAreRetriedWithGrowingPauses) {
    // The first answer breaks off half-way; the later ones are whole files, but smaller than the
    // probe said. None takes the program's place.
    sim().setFault(net::kUpdateFileHost, servicesim::Fault::ShortBody);
    clickUpdate();
    ASSERT_TRUE(eventually([&] { return downloads().size() == 1; }));
    sim().setFault(net::kUpdateFileHost, servicesim::Fault::None);
    servicesim::Scenario smaller;
    smaller.updateFileSize = 1'500'000;
    sim().setScenario(smaller);
    ASSERT_TRUE(eventually([&] { return downloads().size() == 3; }, 10000));
    window.reset(); // the window goes: the attempts stop
    ASSERT_TRUE(testsupport::waitForWorkers());

    const auto sent = downloads();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_GE(sent[1].time - sent[0].time, std::chrono::milliseconds(900));
    EXPECT_GE(sent[2].time - sent[1].time, std::chrono::milliseconds(1900));
    EXPECT_FALSE(core::fileExists(downloaded()));
    EXPECT_TRUE(scriptRuns().empty());
    EXPECT_TRUE(processEnds().empty());
}

TEST_F(UpdateWindowTest, ProgressLineWhileDownloading) {
    sim().setThrottle(net::kUpdateFileHost, 600'000);
    clickUpdate();
    // The first look comes with the first bytes, before any time has passed; a later one knows
    // the speed and the time left.
    const QRegularExpression progressLine(QStringLiteral("^[0-9.]+ (KB|MB)/2.38 MB {12}[0-9]{3}K/s {22}00:00:0[0-9]$"));
    ASSERT_TRUE(eventually([&] { return progressLine.match(window->status->text()).hasMatch(); }, 20000)) << status();
    EXPECT_GT(window->progress->value(), 0);
    EXPECT_LT(window->progress->value(), 100);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+(\\.[0-9])?%$")).match(window->percent->text()).hasMatch())
        << window->percent->text().toStdString();
    ASSERT_TRUE(eventually([&] { return finished(); }, 20000));
}

TEST_F(UpdateWindowTest, WaysOutEndTheProgram) {
    answer = [](const Box &) { return 6; }; // No
    window->cancelButton->click();
    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(programEnds(), 0);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"是否退出更新？", "是否退出更新？"}));
    EXPECT_EQ(boxes[0].caption, "温馨提示：");
    EXPECT_EQ(boxes[0].style, 36);

    answer = [](const Box &) { return 5; }; // Yes
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(programEnds(), 1);
}

TEST_F(UpdateWindowTest, ManualDownloadHandsOnlyWebAddressesToTheBrowser) {
    for (const char *address : {"file:///etc/passwd", "http://dl.lanyingmi.net/a\r\nb.exe"}) {
        state.notice.updateFileAddress = address;
        open(runPath());
        emit window->manualDownload->pressed();
        EXPECT_EQ(programEnds(), 1);
        // Nor is such an address ever probed or downloaded.
        clickUpdate();
        EXPECT_EQ(status(), "自动更新失败");
    }
    EXPECT_TRUE(browserAddresses().empty());
    EXPECT_TRUE(requestsTo(net::kUpdateFileHost).empty());
}

TEST_F(UpdateWindowTest, ReadOnlyRunDirectoryOffersTheManualDownload) {
    open(QStringLiteral("/proc"));
    answer = [](const Box &) { return 1; }; // Cancel
    clickUpdate();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "程序所在的文件夹不能写入，无法自动更新。是否手动下载？");
    EXPECT_EQ(boxes[0].style, 65);
    EXPECT_TRUE(window->updateButton->isEnabled());
    EXPECT_TRUE(requestsTo(net::kUpdateFileHost).empty());

    answer = [](const Box &) { return 0; }; // OK
    clickUpdate();
    EXPECT_EQ(browserAddresses(), std::vector<std::string>{kAddress});
    EXPECT_EQ(programEnds(), 1);
}

TEST(UpdateSignature, SimulatorKeyIsTheOneTheDemoBuildTrusts) {
    EXPECT_EQ(servicesim::updatePublicKeyHex(), LYM_SIMULATOR_UPDATE_KEY);
    const std::string key = core::bytesFromHex(servicesim::updatePublicKeyHex());
    const std::string signature = servicesim::signUpdate("file");
    EXPECT_TRUE(core::signatureValid("file", signature, key));
    EXPECT_FALSE(core::signatureValid("filf", signature, key));
    EXPECT_FALSE(core::signatureValid("file", signature.substr(1), key));
    EXPECT_FALSE(core::signatureValid("file", signature, key.substr(1)));
}

} // namespace
} // namespace servicestest
