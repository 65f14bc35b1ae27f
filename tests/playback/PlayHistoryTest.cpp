// The watch history of the plays in the mini player, with the real embedded browser: every place
// that plays records the play, "继续观看" and the "观看记录" window play as "播放" does.

#include "SimulatedMainWindowFixture.h"

#include "app/DesktopNotification.h"
#include "app/HistoryWindow.h"
#include "app/PlayHistory.h"
#include "catalog/Catalog.h"
#include "core/Files.h"
#include "playback/MiniPlayerWindow.h"
#include "playback/SystemBrowser.h"
#include "text/Gbk.h"
#include "ui/MessageBox.h"

#include <QAction>
#include <QTest>
#include <QWebEngineView>

#include <functional>
#include <string>
#include <vector>

namespace {

using core::Audio;
using core::Series;
using core::Site;

// Formats a play as series/audio/episode/site, with the enums as their integer values and "-" when
// there is no site. For example, episode 12 with no site ends in "/12/-". Comparing these strings
// lets EXPECT_EQ print any mismatched play as readable text.
std::string describe(const core::Play &play) {
    return std::to_string(static_cast<int>(play.series)) + "/" + std::to_string(static_cast<int>(play.audio)) + "/" +
           std::to_string(play.episode) + "/" + (play.site ? std::to_string(static_cast<int>(*play.site)) : "-");
}

// On the simulator: a Mandarin episode's click fetches its thumbnail from there.
class PlayHistoryTest : public SimulatedMainWindowTest {
protected:
    void SetUp() override {
        SimulatedMainWindowTest::SetUp();
        // Every message box is answered with Ok instead of waiting for a person. Its text, style
        // and caption are joined with "|" and kept in messages, which is the form the
        // continue-watching test expects.
        ui::setMessageBoxHook([this](const QString &text, int style, const QString &caption) {
            messages.push_back(text.toStdString() + "|" + std::to_string(style) + "|" + caption.toStdString());
            return int(ui::AnswerOk);
        });
        // Each address handed to the system browser is recorded as "open:" plus the address, so
        // tests can see those plays in messages.
        playback::setBrowserOpener([this](const std::string &address) { messages.push_back("open:" + address); });
    }
    void TearDown() override {
        // Waits for the player's pages to finish before closing it, so no load is still running
        // when the hooks are reset and the fixture is torn down.
        waitForPages();
        playback::closeMiniPlayer();
        ui::setMessageBoxHook({});
        playback::setBrowserOpener({});
        app::setDesktopNotificationHook({});
        SimulatedMainWindowTest::TearDown();
    }

    // Dereferences the window's play history without a null check, so the fixture must have
    // created the window.
    app::PlayHistory &history() { return *window->playHistory(); }
    std::string newestPlay() {
        const QList<app::PastPlay> plays = history().latest();
        // Returns "none" for an empty history; otherwise the first entry of latest(), which these
        // tests treat as the newest play.
        return plays.isEmpty() ? std::string("none") : describe(plays.first().play);
    }
    playback::MiniPlayerWindow *player() {
        playback::MiniPlayerWindow *shown = playback::miniPlayer();
        // Connects the load counters only once per mini player. watched_ is a QPointer, so it
        // becomes null when a window is destroyed and a later window gets connected too. The
        // connections use the window as their context, so they end with it.
        if (shown && watched_ != shown) {
            watched_ = shown;
            auto *view = qobject_cast<QWebEngineView *>(shown->browser);
            QObject::connect(view, &QWebEngineView::loadStarted, shown, [this] { ++loadsStarted; });
            QObject::connect(view, &QWebEngineView::loadFinished, shown, [this] { ++loadsFinished; });
        }
        return shown;
    }
    // Every page load started has finished: the next step starts from a quiet player.
    bool waitForPages() {
        // Calls player() first so that a player opened by the last step is hooked before the wait.
        // Loads that started before the hook are not counted.
        player();
        return testsupport::waitUntil([&] { return loadsFinished >= loadsStarted; }, 60000);
    }
    void clickRow(int row) {
        // Clicks column 1 of the row. scrollTo brings the row into the viewport so that its
        // visualRect centre lands on it. The click then waits for background workers.
        const QModelIndex index = controls().tvList->model()->index(row, 1);
        controls().tvList->scrollTo(index);
        QTest::mouseClick(controls().tvList->viewport(), Qt::LeftButton, {}, controls().tvList->visualRect(index).center());
        ASSERT_TRUE(testsupport::waitForWorkers());
    }
    void choose(QComboBox *list, int index) {
        list->setCurrentIndex(index);
        // setCurrentIndex on its own does not emit activated, so the signal is emitted by hand to
        // act like a user's choice.
        emit list->activated(index);
    }
    void hoverPosterAndPlay(int movie) {
        // movie is 1-based: movie 4 is posterPictures()[3]. The mouse moves on the poster and then
        // on the overlay come before the overlay's play button is clicked.
        ui::PictureBox *poster = window->posterWall()->posterPictures()[movie - 1];
        emit poster->mouseMoved(QPoint(10, 10));
        emit controls().hoverOverlay->mouseMoved(QPoint(10, 10));
        emit controls().hoverPlayButton->clicked();
    }
    // Finds an action by an object name equal to the UTF-8 text; returns nullptr if there is none.
    QAction *menuItem(const char *text) { return window->findChild<QAction *>(QString::fromUtf8(text)); }

    std::vector<std::string> messages;
    QPointer<playback::MiniPlayerWindow> watched_;
    int loadsStarted = 0, loadsFinished = 0;
};

TEST_F(PlayHistoryTest, EveryPlayIsRecordedAsItStarts) {
    struct Step {
        const char *what;
        std::function<void()> act;
        core::Play recorded;
    };
    // Each step starts from where the previous one left the player, so their order matters. Row 11
    // is episode 12; Down then Enter gives 13; next gives 14; previous goes back to 13. Episode
    // list index 19 is episode 20, and site index 2 is iQiyi.
    const Step steps[] = {
        {"播放", [&] { clickRow(11); QTest::mouseClick(controls().playButton, Qt::LeftButton); },
         {Series::Tv, Audio::Japanese, 12, Site::Sohu}},
        {"Enter on a row", [&] {
             QTest::keyClick(controls().tvList, Qt::Key_Down);
             QTest::keyClick(controls().tvList, Qt::Key_Return);
         },
         {Series::Tv, Audio::Japanese, 13, Site::Sohu}},
        {"下一集", [&] { QTest::mouseClick(player()->nextButton, Qt::LeftButton); },
         {Series::Tv, Audio::Japanese, 14, Site::Sohu}},
        {"上一集", [&] { QTest::mouseClick(player()->previousButton, Qt::LeftButton); },
         {Series::Tv, Audio::Japanese, 13, Site::Sohu}},
        {"the mini player's episode list", [&] { choose(player()->episodeChoice, 19); },
         {Series::Tv, Audio::Japanese, 20, Site::Sohu}},
        {"播放 in Mandarin", [&] {
             chooseAudio(1);
             clickRow(4);
             QTest::mouseClick(controls().playButton, Qt::LeftButton);
         },
         {Series::Tv, Audio::Mandarin, 5, Site::Sohu}},
        {"the mini player's site list", [&] { choose(player()->siteChoice, 2); },
         {Series::Tv, Audio::Mandarin, 5, Site::Iqiyi}},
        {"a poster in Japanese", [&] {
             choose(controls().seriesChoice, 1);
             controls().audioChoice->setCurrentIndex(0);
             hoverPosterAndPlay(4);
         },
         {Series::Movies, Audio::Japanese, 4, Site::Letv}},
        {"a poster in Mandarin, in the system browser", [&] {
             controls().audioChoice->setCurrentIndex(1);
             hoverPosterAndPlay(6);
         },
         {Series::Movies, Audio::Mandarin, 6, std::nullopt}},
    };
    std::vector<std::string> expected;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        // Handed over as the play starts, before its page has loaded.
        EXPECT_EQ(newestPlay(), describe(step.recorded));
        // Kept newest first by inserting at the front, the same order latest() uses.
        expected.insert(expected.begin(), describe(step.recorded));
        // The history grows by exactly one entry per step, so no play is recorded twice.
        EXPECT_EQ(history().latest().size(), static_cast<qsizetype>(expected.size()));
        ASSERT_TRUE(waitForPages());
    }

    // The file holds them all, newest first.
    start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return history().isLoaded(); }, 30000));
    std::vector<std::string> stored;
    for (const app::PastPlay &past : history().latest())
        stored.push_back(describe(past.play));
    EXPECT_EQ(stored, expected);
}

TEST_F(PlayHistoryTest, ContinueWatchingPlaysTheEpisodeAfterTheLastOnItsSite) {
    QAction *continuing = menuItem("继续观看");
    ASSERT_NE(continuing, nullptr);
    EXPECT_EQ(continuing->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));

    // Nothing played: the first episode, chosen in the list as a click chooses it.
    continuing->trigger();
    // The first trigger with nothing played opens the player asynchronously, so the test waits for
    // it to appear.
    ASSERT_TRUE(testsupport::waitUntil([&] { return player() != nullptr; }, 30000));
    EXPECT_EQ(state->playing.episode, 1);
    EXPECT_EQ(controls().tvList->currentRow(), 0);
    EXPECT_EQ(controls().episodeHeading->text(), QStringLiteral("名侦探岚影  第1集"));
    ASSERT_TRUE(waitForPages());

    // After episode 5, episode 6.
    choose(player()->episodeChoice, 4);
    ASSERT_TRUE(waitForPages());
    continuing->trigger();
    EXPECT_EQ(state->playing.episode, 6);
    EXPECT_EQ(state->chosen.number, 6);
    EXPECT_EQ(player()->episodeChoice->currentIndex(), 5);
    ASSERT_TRUE(waitForPages());

    // Mandarin episode 3 was last played on iQiyi: episode 4 plays there.
    core::reportPlay(*state, {Series::Tv, Audio::Mandarin, 3, Site::Iqiyi});
    chooseAudio(1);
    continuing->trigger();
    EXPECT_EQ(state->playing.episode, 4);
    EXPECT_EQ(state->chosen.title, catalog::tables()[catalog::TableId::MandarinTitles].value(4));
    EXPECT_EQ(player()->siteChoice->currentText(), QStringLiteral("爱奇艺"));
    // The continued play is itself recorded as the newest.
    EXPECT_EQ(newestPlay(), describe({Series::Tv, Audio::Mandarin, 4, Site::Iqiyi}));
    ASSERT_TRUE(waitForPages());

    // After the last episode: the message, and nothing plays.
    const int last = catalog::tables()[catalog::TableId::MandarinTitles].rowCount();
    // last is the Mandarin table's row count; index last - 1 chooses the final episode.
    choose(player()->episodeChoice, last - 1);
    ASSERT_TRUE(waitForPages());
    // The count is taken here so the check below can show that the refused continue added no play.
    const int plays = static_cast<int>(history().latest().size());
    continuing->trigger();
    EXPECT_EQ(messages, (std::vector<std::string>{"已经看到最后一集了哦！|64|温馨提示："}));
    EXPECT_EQ(state->playing.episode, last);
    EXPECT_EQ(history().latest().size(), plays);
}

TEST_F(PlayHistoryTest, HistoryWindowPlaysARowOnEnterAndOnADoubleClick) {
    core::reportPlay(*state, {Series::Tv, Audio::Mandarin, 7, Site::Letv});
    core::reportPlay(*state, {Series::Tv, Audio::Japanese, 30, Site::Sohu});
    menuItem("观看记录")->trigger();
    auto *records = qobject_cast<app::HistoryWindow *>(window->historyWindow());
    ASSERT_NE(records, nullptr);
    // Two reports give two rows; the Japanese play, reported last, is on top.
    ASSERT_EQ(records->plays->topLevelItemCount(), 2);

    // Enter on the Mandarin play: the main window shows Mandarin and plays it on LeTV.
    records->plays->setCurrentItem(records->plays->topLevelItem(1));
    QTest::keyClick(records->plays, Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitUntil([&] { return player() && state->playing.episode == 7; }, 30000));
    EXPECT_EQ(controls().audioChoice->currentIndex(), 1);
    EXPECT_EQ(state->audio, Audio::Mandarin);
    // Row 6 is episode 7.
    EXPECT_EQ(controls().tvList->currentRow(), 6);
    EXPECT_EQ(player()->siteChoice->currentText(), QStringLiteral("乐视"));
    ASSERT_TRUE(waitForPages());

    // The play joined the list at the top; a double click on the Japanese one plays it.
    ASSERT_EQ(records->plays->topLevelItemCount(), 3);
    QTreeWidgetItem *japanese = records->plays->topLevelItem(1);
    ASSERT_TRUE(japanese->text(2).startsWith(QStringLiteral("第30集")));
    // A double click: the first click's press and release, then the second press as the double click.
    const QPoint where = records->plays->visualItemRect(japanese).center();
    QTest::mouseClick(records->plays->viewport(), Qt::LeftButton, {}, where);
    QTest::mouseDClick(records->plays->viewport(), Qt::LeftButton, {}, where);
    ASSERT_TRUE(testsupport::waitUntil([&] { return state->playing.episode == 30; }, 30000));
    EXPECT_EQ(state->audio, Audio::Japanese);
    EXPECT_EQ(player()->siteChoice->currentText(), QStringLiteral("搜狐"));
    EXPECT_TRUE(messages.empty());
}

// A click on the notification of a new episode plays that episode.
TEST_F(PlayHistoryTest, TheNewEpisodesNotificationPlaysTheNewestWhenClicked) {
    // Collects the click callback of each notification shown instead of showing it.
    std::vector<std::function<void()>> clicks;
    app::setDesktopNotificationHook(
        [&](const QString &, const QString &, std::function<void()> clicked) { clicks.push_back(clicked); });
    // The first load must end before the file is written, so the restart below is what reads it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return history().isLoaded(); }, 30000));
    // Two new episodes, one per CRLF line, each as number|GBK title|play id.
    ASSERT_TRUE(core::writeFile(documents.file("岚影迷_最新集数.txt"),
                                "774|" + text::gbk("新的一集") + "|12345678\r\n775|" + text::gbk("又一集") + "|12345679\r\n"));
    start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return history().isLoaded(); }, 30000));
    // A single notification covers both new episodes.
    ASSERT_EQ(clicks.size(), 1u);
    clicks.front()();
    ASSERT_NE(player(), nullptr);
    // The click plays the last line's episode with that line's play id.
    EXPECT_EQ(state->playing.episode, 775);
    EXPECT_EQ(state->playing.playId, QStringLiteral("12345679"));
    // Row 774 is episode 775.
    EXPECT_EQ(controls().tvList->currentRow(), 774);
    EXPECT_EQ(newestPlay(), describe({Series::Tv, Audio::Japanese, 775, Site::Sohu}));
    // The list's fresh() set holds only 774 after the click.
    EXPECT_TRUE(controls().tvList->episodes()->fresh() == QSet<int>{774});
}

} // namespace
