/*
 * Tests the main window that the MainWindowTest fixture starts on a fresh documents folder, plus
 * one check of the compiled-in pictures. Each test acts through the window's controls, its menu
 * actions or signals emitted directly, then checks files, control state or the program state.
 * Tests that need files in place before start write them and call start() again, which destroys
 * the window and builds a new one over a new program state. Background work is awaited with
 * waitForWorkers or waitUntil before results are read, and the single-instance test runs a second
 * claim on another thread while this thread's event loop answers it.
 */
#include "MainWindowFixture.h"

#include "app/Pictures.h"
#include "app/SingleInstance.h"
#include "catalog/Catalog.h"
#include "core/Configuration.h"
#include "core/Files.h"
#include "core/Places.h"
#include "imaging/ImageOps.h"
#include "text/Gbk.h"
#include "ui/Controls.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <future>

namespace {

// The first screen's pictures are compiled in decoded: the same pixels as decoding their bytes.
TEST(DecodedPicture, TheFirstScreensPicturesAreThoseTheirBytesDecodeTo) {
    // Each of the four names must give a non-null compiled-in image that equals, pixel for pixel,
    // what loadImageFrame decodes from pictureBytes of the same name; the name is streamed into
    // any failure message.
    for (const char *name : {"logo.png", "no_preview.jpg", "banner_logo.png", "magnifier.png"}) {
        const QImage decoded = app::decodedPicture(name);
        ASSERT_FALSE(decoded.isNull()) << name;
        EXPECT_EQ(decoded, imaging::loadImageFrame(app::pictureBytes(name))) << name;
    }
    // Only the first screen's pictures come decoded. The hover logo, whose bytes the logo test
    // below uses, gives a null image, as does a name with no picture at all.
    EXPECT_TRUE(app::decodedPicture("logo_hover.png").isNull());
    EXPECT_TRUE(app::decodedPicture("no such picture").isNull());
}

// The fixture's start() has already run on an empty documents folder, so both files checked here
// are ones the window wrote itself.
TEST_F(MainWindowTest, FirstStartWritesConfigurationAndEmptyEpisodeFile) {
    // The configuration's section and key are stored in GBK, so the expected bytes are built from
    // that encoding, with CRLF line ends.
    const std::string section = text::gbk("版本号");
    EXPECT_EQ(core::readFile(documents.file("岚影迷_配置.ini")).value_or("<none>"),
              "[" + section + "]\r\n" + section + "=1.2\r\n");
    EXPECT_EQ(core::readFile(documents.file("岚影迷_最新集数.txt")).value_or("<none>"), "");
    EXPECT_EQ(state->localVersion, "1.2");
    // With no newly aired episodes, the count and the list both hold exactly the compiled-in 773.
    EXPECT_EQ(controls().episodeCount->text(), "773");
    EXPECT_EQ(listRows(), 773);
    EXPECT_EQ(window->windowTitle(), "岚影迷");
}

TEST_F(MainWindowTest, TellsAnUpdateThatStartedItThatItRunsOnceItHasPainted) {
    // The update that put this program in place waits for its marker to go before it deletes
    // the program it replaced.
    const QString marker = core::runDirectory() + QStringLiteral("/update.pending");
    // The marker must exist before start() rebuilds the window, so that the new window finds it.
    ASSERT_TRUE(core::writeFile(marker, {}));
    start();
    // The marker goes only once the window has painted, not inside start(), so its removal is
    // polled for up to 30 s. The deleteFile after it clears the marker if the wait timed out.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !core::fileExists(marker); }, 30000));
    core::deleteFile(marker);
}

TEST_F(MainWindowTest, NewlyAiredEpisodesJoinTheListAndTheCount) {
    // Lines are number|title|code in GBK with CRLF ends, and a blank line between entries is
    // passed over. For 775 the list shows only the part of the title after the '-'.
    ASSERT_TRUE(core::writeFile(documents.file("岚影迷_最新集数.txt"),
                              "774|t1|12345678\r\n\r\n775|" + text::gbk("新-标题") + "|*v0000000000\r\n"));
    start();
    EXPECT_EQ(controls().episodeCount->text(), "775");
    // ASSERT, so that the cell reads below never index past the list's end.
    ASSERT_EQ(listRows(), 775);
    const ui::EpisodeListModel *list = controls().tvList->episodes();
    // Rows are 0-based: row 773 is episode 774, the first newly aired one. Column 1 is the number,
    // 2 the title, 3 the code, and 4 stays empty for these rows.
    EXPECT_EQ(list->cell(773, 1), "774");
    EXPECT_EQ(list->cell(773, 2), "t1");
    EXPECT_EQ(list->cell(774, 2), QStringLiteral("标题"));
    EXPECT_EQ(list->cell(774, 3), "*v0000000000");
    EXPECT_EQ(list->cell(774, 4), "");
}

TEST_F(MainWindowTest, StartsWithoutAUsableDocumentsFolder) {
    // Files that cannot be written or read: directories stand where they belong.
    window.reset();
    core::deleteFile(documents.file("岚影迷_配置.ini"));
    core::deleteFile(documents.file("岚影迷_最新集数.txt"));
    // mkpath puts a directory at each file's path, so neither can be opened as a file.
    ASSERT_TRUE(QDir().mkpath(documents.file("岚影迷_配置.ini")));
    ASSERT_TRUE(QDir().mkpath(documents.file("岚影迷_最新集数.txt")));
    start();
    // Even so, the version and the compiled-in 773 episodes are there: failed reads and writes do
    // not stop the start.
    EXPECT_EQ(state->localVersion, "1.2");
    EXPECT_EQ(listRows(), 773);
    EXPECT_EQ(controls().episodeCount->text(), "773");

    // No documents folder at all.
    core::setDocumentsFolderForTesting(documents.file("missing"));
    // With the documents folder set to a path that does not exist, configPath stays empty, yet the
    // list still fills.
    start();
    EXPECT_EQ(state->configPath, "");
    EXPECT_EQ(listRows(), 773);
    // The fixture's folder is restored so that TearDown and later tests use it.
    core::setDocumentsFolderForTesting(documents.path());
}

TEST_F(MainWindowTest, ControlsStandWhereTheFormPutsThem) {
    // The movie page's controls are laid out when it is filled, a moment after start.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return controls().posterSheet->height() > controls().posterViewport->height(); }));
    ASSERT_TRUE(testsupport::waitForWorkers()); // and the network services started with it are done
    // Each control is named by its form name, with its geometry relative to its own parent and
    // whether it is meant to be shown.
    struct Expected {
        const char *name;
        QRect geometry;
        bool visible;
    };
    const Expected expected[] = {
        {"标签12", {272, 61, 40, 27}, true},       {"标签11", {230, 61, 34, 27}, true},
        {"标签10", {185, 61, 40, 27}, true},       {"组合框2", {93, 61, 81, 27}, true},
        {"组合框1", {0, 61, 97, 27}, true},        {"高级选择夹1", {-1, 88, 393, 465}, true},
        {"超级列表框1", {0, 25, 393, 315}, true},  {"超级列表框2", {0, 25, 393, 315}, false},
        {"标签2", {0, 0, 61, 25}, true},           {"标签3", {60, 0, 333, 25}, true},
        {"标签8", {257, 1, 132, 23}, false},       {"图片框1", {1, 25, 391, 315}, false},
        {"画板1", {9, 347, 160, 90}, true},        {"图片框2", {170, 347, 220, 90}, true},
        {"标签4", {176, 349, 205, 17}, true},      {"标签5", {176, 366, 212, 37}, true},
        {"超级按钮1", {174, 405, 92, 31}, true},   {"画板5", {272, 405, 31, 31}, false},
        {"标签7", {9, 439, 55, 24}, true},         {"进度条1", {68, 445, 261, 13}, true},
        {"标签1", {334, 439, 54, 24}, true},       {"图片框4", {345, 40, 40, 32}, false},
        {"画板3", {345, 80, 16, 16}, false},       {"透明标签1", {289, 24, 100, 8}, false},
        {"外形框3", {1, 1, 391, 463}, true},       {"多功能条1", {372, 0, 24, 463}, true},
        {"外形框2", {1, 1, 367, 461}, true},       {"外形框1", {1, 1, 365, 2608}, true},
        {"外形框_边框", {16, 16, 164, 272}, true}, {"图片框5", {1, 1, 162, 230}, false},
        {"标签9", {1, 231, 162, 40}, true},        {"画板2", {9, 5, 128, 38}, true},
        {"图片框3", {169, 19, 15, 15}, true},      {"外形框4", {161, 12, 212, 30}, true},
        {"编辑框1", {31, 2, 152, 24}, true},       {"画板4", {193, 9, 12, 12}, false},
    };
    // findChild searches the whole window tree by object name. ASSERT_NE stops at the first
    // missing control, so a null is never dereferenced.
    for (const Expected &e : expected) {
        auto *control = window->findChild<QWidget *>(QString::fromUtf8(e.name));
        ASSERT_NE(control, nullptr) << e.name;
        EXPECT_EQ(control->geometry(), e.geometry) << e.name;
        // isHidden reads the control's own hidden flag rather than whether it is on screen, so a
        // control not explicitly hidden counts as visible even when an ancestor is hidden.
        EXPECT_EQ(!control->isHidden(), e.visible) << e.name;
    }
    EXPECT_EQ(controls().previewPicture->parentWidget(), controls().previewFrame);
    EXPECT_FALSE(controls().previewBar->isEnabled());
    EXPECT_EQ(controls().titleHeading->text(), QString(28, ' ') + "目录");
    EXPECT_EQ(controls().searchField->text(), "查找");
    // The search field starts with its prompt text drawn in the grey 0xC0C0C0 (RGB).
    EXPECT_EQ(ui::textColor(controls().searchField), 0xC0C0C0u);
    EXPECT_EQ(controls().playButton->text(), "播放");
    EXPECT_EQ(controls().playButton->toolTip(), "点击播放");
    // The poster page's scroll bar ends 5 pixels beyond the right edge of its frame.
    EXPECT_EQ(controls().posterScrollBar->geometry().right() + 1, controls().movieFrame->width() + 5);
    EXPECT_FALSE(controls().logo->picture().isNull());
    EXPECT_FALSE(controls().thumbnail->picture().isNull());
}

TEST_F(MainWindowTest, MenuBarHoldsTheProgramsMenus) {
    QStringList titles;
    for (QAction *action : window->menuBar()->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList{"即将添加", "更多", "留言", "关于", "其他动漫"}));
    // first() is the first menu in the order above; its two items exist but are disabled.
    const QList<QAction *> coming = window->menuBar()->actions().first()->menu()->actions();
    ASSERT_EQ(coming.size(), 2);
    EXPECT_FALSE(coming[0]->isEnabled());
    EXPECT_FALSE(coming[1]->isEnabled());
}

TEST_F(MainWindowTest, ClosingDeletesThePlayerPage) {
    const QString page = state->playerPagePath;
    ASSERT_FALSE(page.isEmpty());
    EXPECT_TRUE(page.endsWith(QStringLiteral("岚影目录.htm")));
    // The page is written with content just before closing, so the check shows that closing
    // deletes an existing file whatever it holds.
    ASSERT_TRUE(core::writeFile(page, "<html></html>"));
    // The check follows close() with no wait, so the deletion must be done within the close
    // itself.
    window->close();
    EXPECT_FALSE(core::fileExists(page));
}

TEST_F(MainWindowTest, AboutIsModalAndTheMenusItemsHaveTheirStates) {
    bool modal = false;
    QString caption;
    // A modal about box keeps trigger() below from returning until the box is closed. The timer
    // fires inside that nested loop, records the active modal widget and closes it. If no box
    // appears, trigger() returns and modal stays false.
    QTimer::singleShot(200, [&] {
        QWidget *about = QApplication::activeModalWidget();
        modal = about && about->isModal();
        caption = about ? about->windowTitle() : QString();
        if (about)
            about->close();
    });
    window->findChild<QAction *>(QStringLiteral("关于软件"))->trigger();
    EXPECT_TRUE(modal);
    EXPECT_EQ(caption, QStringLiteral("关于"));
    // Every listed menu item, found by object name, must exist and be enabled.
    for (const char *name : {"公告", "M19剧场版预告", "我要留言", "关于软件"}) {
        QAction *item = window->findChild<QAction *>(QString::fromUtf8(name));
        ASSERT_NE(item, nullptr) << name;
        EXPECT_TRUE(item->isEnabled()) << name;
    }
}

TEST_F(MainWindowTest, LogoLightsUpUnderTheMouse) {
    // The logo's picture bytes before any hover, compared again once the mouse has left.
    const std::string normal = controls().logo->backgroundPictureBytes();
    // The signal is emitted directly with a point inside the logo. The window then sets
    // hoverCapture and swaps in the hover picture.
    emit controls().logo->mouseMoved(QPoint(5, 5));
    EXPECT_TRUE(state->hoverCapture);
    EXPECT_EQ(controls().logo->backgroundPictureBytes(), app::pictureBytes("logo_hover.png"));
    emit controls().logo->mouseMoved(QPoint(300, 5)); // a fast move off it still reaches it
    // A point outside the logo ends the hover: the capture is released and the original bytes come
    // back.
    EXPECT_FALSE(state->hoverCapture);
    EXPECT_EQ(controls().logo->backgroundPictureBytes(), normal);
}

// A screen reader hears what each control is, and Tab walks the window as it reads.
TEST_F(MainWindowTest, ScreenReadersHearWhatControlsAreAndTabGoesInReadingOrder) {
    // The role is the one a screen reader announces, taken from the control's accessibility
    // interface.
    const auto roleOf = [](QWidget *control) { return QAccessible::queryAccessibleInterface(control)->role(); };
    EXPECT_EQ(roleOf(controls().clearCross), QAccessible::Button);
    // The static_casts give the braced list a single element type.
    for (QWidget *picture : {static_cast<QWidget *>(controls().logo), static_cast<QWidget *>(controls().thumbnail),
                             static_cast<QWidget *>(controls().previewFrame)})
        EXPECT_EQ(roleOf(picture), QAccessible::Graphic) << picture->objectName().toStdString();
    EXPECT_EQ(roleOf(controls().playButton), QAccessible::Button);

    // The reader's "press" on the clear cross clears the search, as a click does.
    search(QStringLiteral("12"));
    ASSERT_FALSE(controls().searchField->text().isEmpty());
    QAccessibleInterface *cross = QAccessible::queryAccessibleInterface(controls().clearCross);
    // Without an action interface, doAction below would be called through a null pointer.
    ASSERT_TRUE(cross->actionInterface());
    cross->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(controls().searchField->text().isEmpty());

    // The window is activated so that Tab presses move focus within it. The walk starts at the
    // search field, focused as by Tab.
    window->activateWindow();
    controls().searchField->setFocus(Qt::TabFocusReason);
    QStringList order{QApplication::focusWidget()->objectName()};
    // Five Tab presses record each focused control by object name. The sixth entry, back at 编辑框1,
    // shows the chain wraps round to the search field.
    for (int step = 0; step < 5; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.append(QApplication::focusWidget()->objectName());
    }
    EXPECT_EQ(order, (QStringList{"编辑框1", "组合框1", "组合框2", "超级列表框1", "超级按钮1", "编辑框1"}))
        << order.join(QLatin1Char(' ')).toStdString();
}

} // namespace

// A later start of the program asks the running one to come to the front: its minimised main
// window comes back, and the later start learns that it was answered.
TEST_F(MainWindowTest, ALaterStartBringsTheMinimisedWindowBack) {
    using Outcome = app::SingleInstance::Outcome;
    // The key is a path inside this test's temporary documents folder, so no other running copy
    // shares it.
    const QString key = documents.file("this test's program");
    auto running = std::make_unique<app::SingleInstance>(key);
    // First means no other holder of the key answered, so this object becomes the running copy.
    ASSERT_EQ(running->claim(), Outcome::First);
    // An activation request from a later start reaches the window through comeToFront.
    QObject::connect(running.get(), &app::SingleInstance::activationRequested, window.get(),
                     &app::MainWindow::comeToFront);
    window->showMinimized();
    ASSERT_TRUE(window->isMinimized());

    // The later start waits for the answer, which comes from this thread's event loop.
    auto later = std::async(std::launch::async, [&key] { return app::SingleInstance(key).claim(); });
    // The zero-second wait_for only checks readiness without blocking; the poll gives up after 60
    // s.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
    // HandedOver: the later start found the running one and was answered instead of running
    // itself.
    EXPECT_EQ(later.get(), Outcome::HandedOver);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());

    // Once the running copy has ended, a later start runs.
    running->stopListening();
    running.reset();
    app::SingleInstance next(key);
    EXPECT_EQ(next.claim(), Outcome::First);
}
