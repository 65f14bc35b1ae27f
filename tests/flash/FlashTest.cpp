/*
 * Helpers that drive the started program the way a user does: they find widgets by object name,
 * click and choose through them, and wait for the background workers after each step. Two kinds of
 * evidence come back: pixels grabbed from the screen, and values from scripts run inside the
 * browser's page. playsVideo builds on grabArea and showsPicture, and emulatorMenuOpen builds on
 * runInPage. A global test environment stops the shared simulator once every test has run.
 */
#include "FlashTest.h"
#include "Pictures.h"

#include "net/Services.h"
#include "playback/Browser.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace flashtest {
namespace {

// Stops the simulator when the run ends, so none of its threads outlives the tests.
class SimulatorEnvironment : public ::testing::Environment {
public:
    // gtest calls this once, after the last test of the run.
    void TearDown() override { servicesim::stopSharedSimulator(); }
};
// gtest owns the environment once it is added; the variable exists only so the registration runs
// when the test binary loads.
[[maybe_unused]] ::testing::Environment *const simulatorEnvironment =
    ::testing::AddGlobalTestEnvironment(new SimulatorEnvironment);

// True when at least a tenth of the picture differs from its top left pixel's colour.
bool showsPicture(const QImage &image) {
    // A null image, such as a grab of an empty area, counts as no picture.
    if (image.isNull())
        return false;
    const QRgb background = image.pixel(0, 0);
    qint64 other = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Reading scan lines as QRgb needs a 32-bit format, which grabArea gives by converting to
        // RGB32.
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            other += line[x] != background;
    }
    // For example, a 100×50 grab needs more than 500 pixels unlike the corner (other × 10 > 5000).
    return other * 10 > qint64(image.width()) * image.height();
}

} // namespace

servicesim::Simulator &simulator() { return servicesim::sharedSimulator(); }

QWidget *child(QWidget *root, const char *name) {
    // A null root answers null, so calls can be chained without checks; findChild searches all
    // descendants, not only direct children.
    return root ? root->findChild<QWidget *>(QString::fromUtf8(name)) : nullptr;
}

QWidget *miniPlayer() {
    // Only a visible window counts; a hidden one with the same object name is skipped.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("MiniPlayerWindow") && window->isVisible())
            return window;
    return nullptr;
}

// Null when the widget is not a QWebEngineView.
QWebEngineView *webView(QWidget *browser) { return qobject_cast<QWebEngineView *>(browser); }

QImage grabArea(QWidget *browser) {
    // Only the window system's picture holds what the web engine composited.
    const QPoint origin = browser->mapToGlobal(QPoint(0, 0));
    // Clipped to the window, so no part of the browser outside the window is grabbed.
    const QRect visible = QRect(origin, browser->size()).intersected(browser->window()->geometry());
    return browser->screen()
        ->grabWindow(0, visible.x(), visible.y(), visible.width(), visible.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

void saveShot(QWidget *browser, const char *name) {
    // With no variable set, or a folder that cannot be made, nothing is saved and nothing fails.
    const QString folder = qEnvironmentVariable("FLASH_SHOTS_DIR");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        grabArea(browser).save(QDir(folder).filePath(QString::fromUtf8(name) + QStringLiteral(".png")));
}

bool playsVideo(QWidget *browser, int timeoutMs) {
    // Both grabs must show a picture: a page turning from white to black is no video.
    return testsupport::waitUntil(
        [&] {
            const QImage first = grabArea(browser);
            // Each attempt takes about a second, and waitUntil checks its timeout between
            // attempts.
            QTest::qWait(1000);
            const QImage second = grabArea(browser);
            // More than 1% of the area must change between the two grabs.
            return showsPicture(first) && showsPicture(second) && servicesim::changedShare(first, second) > 0.01;
        },
        timeoutMs);
}

bool noMenuOpen() {
    // An active popup counts as an open menu, even when it is not a QMenu.
    if (QApplication::activePopupWidget())
        return false;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (qobject_cast<QMenu *>(window) && window->isVisible())
            return false;
    return true;
}

void rightClick(QWidget *browser, Qt::KeyboardModifiers modifiers) {
    // The web view takes input through its focus proxy, the render widget, when it has one.
    QWidget *render = browser->focusProxy() ? browser->focusProxy() : browser;
    const QPoint middle(render->width() / 2, render->height() / 2);
    QTest::mouseClick(render, Qt::RightButton, modifiers, middle);
    // QTest's click does not produce the context menu event the window system would send, so it is
    // sent by hand at the same point.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, middle, render->mapToGlobal(middle), modifiers);
    QCoreApplication::sendEvent(render, &menu);
}

bool emulatorMenuOpen(QWidget *browser) {
    // False when the page has no player or no overlay.
    return runInPage(browser, QStringLiteral(R"JS(
        const player = document.querySelector("ruffle-embed, ruffle-object");
        const overlay = player && player.shadowRoot && player.shadowRoot.querySelector("#context-menu-overlay");
        return Boolean(overlay && !overlay.classList.contains("hidden"));)JS"))
        .toBool();
}

QVariant runInPage(QWidget *browser, const QString &script, int timeoutMs) {
    // The script's promise settles into a global the page keeps; polling it avoids waiting on a
    // callback that a failing page may never call.
    QWebEnginePage *page = webView(browser)->page();
    // The body runs inside an async function, so the script may use await and return. Clearing
    // __testResult first keeps an earlier script's result from being taken for this one. A
    // rejection comes back as "error: …" text.
    page->runJavaScript(QStringLiteral("window.__testResult = undefined; Promise.resolve((async () => { %1 })())"
                                       ".then(v => window.__testResult = {value: v},"
                                       "      e => window.__testResult = {value: 'error: ' + e});")
                            .arg(script));
    QVariant result;
    testsupport::waitUntil(
        [&] {
            bool answered = false;
            // The callback comes asynchronously, so each poll waits up to 2 s for it.
            page->runJavaScript(QStringLiteral("window.__testResult"), [&](const QVariant &v) {
                result = v;
                answered = true;
            });
            testsupport::waitUntil([&] { return answered; }, 2000);
            // Until the promise settles, the global reads back as undefined, an invalid QVariant.
            return result.isValid() && !result.isNull();
        },
        timeoutMs);
    // After a timeout, the last polled value is still unsettled, so an invalid QVariant is
    // returned.
    return result.toMap().value(QStringLiteral("value"));
}

void FlashTest::chooseAudio(int index) {
    auto *audio = qobject_cast<QComboBox *>(child(window.get(), "组合框2"));
    ASSERT_NE(audio, nullptr);
    audio->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which the program listens to as the user's choice,
    // so it is emitted by hand.
    emit audio->activated(index);
    ASSERT_TRUE(testsupport::waitForWorkers());
}

void FlashTest::clickEpisode(int row) {
    auto *list = qobject_cast<QAbstractItemView *>(child(window.get(), "超级列表框1"));
    ASSERT_NE(list, nullptr);
    // The click goes to column 1; scrollTo first brings the row into the viewport, so its
    // visualRect centre can be clicked.
    const QModelIndex index = list->model()->index(row, 1);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    ASSERT_TRUE(testsupport::waitForWorkers());
}

QWidget *FlashTest::play() {
    QTest::mouseClick(child(window.get(), "超级按钮1"), Qt::LeftButton);
    QWidget *player = miniPlayer();
    // The exposure wait runs only when a window opened; the caller gets null otherwise.
    if (player) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(player));
    }
    return player;
}

QWidget *FlashTest::playOnSite(int audio, int row, int site) {
    chooseAudio(audio);
    clickEpisode(row);
    QWidget *player = play();
    if (!player)
        return nullptr;
    chooseSite(player, site);
    return child(player, "超文本浏览框1");
}

QWidget *FlashTest::browserMadeAhead(QWidget *holder) {
    bool warmed = false;
    playback::warmUpBrowser([&] { warmed = true; });
    // The flag is set by warmUpBrowser's callback; after 60 s without it, null is returned.
    if (!testsupport::waitUntil([&] { return warmed; }, 60000))
        return nullptr;
    return playback::createBrowser(holder);
}

void FlashTest::chooseSite(QWidget *player, int index) {
    auto *sites = qobject_cast<QComboBox *>(child(player, "组合框2"));
    ASSERT_NE(sites, nullptr);
    // An index past the list fails the test before anything is chosen.
    ASSERT_LT(index, sites->count());
    sites->setCurrentIndex(index);
    emit sites->activated(index);
}

} // namespace flashtest
