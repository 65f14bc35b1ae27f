// The watch history in the main window: the lists' marks, the episodes new since the last start
// with their notification, and the "观看记录" window's clearing.

#include "MainWindowFixture.h"

#include "app/DesktopNotification.h"
#include "app/HistoryWindow.h"
#include "catalog/Catalog.h"
#include "core/Files.h"
#include "text/Gbk.h"
#include "ui/MessageBox.h"

#include <QAction>
#include <QDir>
#include <QFile>

#include <vector>

namespace {

using core::Audio;
using core::Series;
using core::Site;

class WatchHistoryTest : public MainWindowTest {
protected:
    void SetUp() override {
        app::setDesktopNotificationHook([this](const QString &title, const QString &body, std::function<void()>) {
            notifications.push_back((title + u'|' + body).toStdString());
        });
        ui::setMessageBoxHook([this](const QString &text, int style, const QString &caption) {
            messages.push_back(text.toStdString() + "|" + std::to_string(style) + "|" + caption.toStdString());
            return answer;
        });
        MainWindowTest::SetUp();
        ASSERT_TRUE(waitForHistory());
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        app::setDesktopNotificationHook({});
        ui::setMessageBoxHook({});
    }
    // Starts the program again on the same folders and waits for its history.
    void restart() {
        start();
        ASSERT_TRUE(waitForHistory());
    }
    bool waitForHistory() {
        return testsupport::waitUntil([&] { return window->playHistory()->isLoaded(); }, 30000);
    }
    // What the mini player reports as it starts a play.
    void play(Series series, Audio audio, int episode, std::optional<Site> site) {
        core::reportPlay(*state, {series, audio, episode, site});
    }
    // The newly aired episodes file with episodes 774 up to `last`.
    void writeAiredUpTo(int last) {
        std::string file;
        for (int n = 774; n <= last; ++n)
            file += std::to_string(n) + "|" + text::gbk("新的一集") + std::to_string(n) + "|1234567" + std::to_string(n) + "\r\n";
        ASSERT_TRUE(core::writeFile(documents.file("岚影迷_最新集数.txt"), file));
    }
    const ui::EpisodeListModel *tvModel() const { return controls().tvList->episodes(); }

    std::vector<std::string> notifications, messages;
    int answer = ui::AnswerOk;
};

TEST_F(WatchHistoryTest, WatchedMarksFollowAPlayInBothListsAndOutliveTheProgram) {
    EXPECT_TRUE(tvModel()->watched().isEmpty());
    play(Series::Tv, Audio::Japanese, 5, Site::Sohu);
    // At once, not when the file has it.
    EXPECT_EQ(tvModel()->watched(), QSet<int>{5});
    EXPECT_TRUE(tvModel()->isWatched(*tvModel()->row(4)));
    EXPECT_FALSE(tvModel()->isWatched(*tvModel()->row(5)));
    search(QStringLiteral("5"));
    ASSERT_GT(resultRows(), 0);
    EXPECT_EQ(controls().searchResults->episodes()->watched(), QSet<int>{5});

    // Another audio has marks of its own; a movie marks no TV episode.
    play(Series::Tv, Audio::Mandarin, 9, Site::Iqiyi);
    play(Series::Movies, Audio::Japanese, 3, Site::Letv);
    EXPECT_EQ(tvModel()->watched(), QSet<int>{5});
    chooseAudio(1);
    EXPECT_EQ(tvModel()->watched(), QSet<int>{9});
    chooseAudio(0);
    EXPECT_EQ(tvModel()->watched(), QSet<int>{5});

    restart();
    EXPECT_EQ(tvModel()->watched(), QSet<int>{5});
    EXPECT_EQ(window->playHistory()->latest().size(), 3);
}

// New episodes come with the newly aired file; the count of the last start tells which are new.
TEST_F(WatchHistoryTest, EpisodesNewSinceTheLastStartAreMarkedUntilPlayedAndNotifiedOnce) {
    struct Start {
        int airedUpTo; // 773: none aired
        bool firstStart; // the history file removed before
        QSet<int> fresh;
        std::vector<std::string> notifications;
    };
    const QString newest = QStringLiteral("岚影迷：新的一集更新啦|第776集  新的一集776");
    const Start starts[] = {
        {775, true, {}, {}},           // the very first start: nothing is new, nothing told
        {775, false, {}, {}},          // nothing aired since
        {776, false, {776}, {newest.toStdString()}},
        {776, false, {}, {}},          // told once: the next start knows the count
    };
    for (const Start &step : starts) {
        SCOPED_TRACE(step.airedUpTo);
        window.reset();
        if (step.firstStart)
            for (const char *name : {"history.sqlite", "history.sqlite-wal", "history.sqlite-shm"})
                QFile::remove(documents.appDataFile(QString::fromUtf8(name)));
        writeAiredUpTo(step.airedUpTo);
        notifications.clear();
        restart();
        EXPECT_EQ(listRows(), step.airedUpTo);
        EXPECT_EQ(tvModel()->fresh(), step.fresh);
        EXPECT_EQ(notifications, step.notifications);
    }

    // Two new ones at a start: both marked, the newest named; a play takes its mark away.
    window.reset();
    writeAiredUpTo(778);
    notifications.clear();
    restart();
    EXPECT_EQ(tvModel()->fresh(), (QSet<int>{777, 778}));
    EXPECT_EQ(notifications, (std::vector<std::string>{"岚影迷：新的一集更新啦|第778集  新的一集778"}));
    play(Series::Tv, Audio::Japanese, 777, Site::Sohu);
    EXPECT_EQ(tvModel()->fresh(), QSet<int>{778});
    EXPECT_TRUE(tvModel()->isWatched(*tvModel()->row(776)));
    // The Mandarin list gained nothing.
    chooseAudio(1);
    EXPECT_TRUE(tvModel()->fresh().isEmpty());
    EXPECT_TRUE(messages.empty());
}

// The history's troubles are told once, in the program's words; the program works on.
TEST_F(WatchHistoryTest, ADamagedHistoryFileIsToldOnceAndADirectoryInItsPlaceTurnsTheHistoryOff) {
    window.reset();
    const QString file = documents.appDataFile(QStringLiteral("history.sqlite"));
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(file + QString::fromUtf8(suffix));
    ASSERT_TRUE(core::writeFile(file, std::string(4096, 'x')));
    restart();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !messages.empty(); }));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].starts_with("观看记录文件损坏了，已改名保存为：\n")) << messages[0];
    EXPECT_TRUE(messages[0].ends_with("\n观看记录将重新开始。|64|温馨提示：")) << messages[0];
    play(Series::Tv, Audio::Japanese, 2, Site::Sohu);
    restart();
    EXPECT_EQ(tvModel()->watched(), QSet<int>{2});
    EXPECT_EQ(messages.size(), 1u);

    // A directory where the file belongs: no history this run, said once; plays still mark.
    window.reset();
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(file + QString::fromUtf8(suffix));
    ASSERT_TRUE(QDir().mkpath(file));
    messages.clear();
    restart();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages, (std::vector<std::string>{"无法打开观看记录文件，这次观看的剧集不会被记下。|64|温馨提示："}));
    play(Series::Tv, Audio::Japanese, 3, Site::Sohu);
    EXPECT_EQ(tvModel()->watched(), QSet<int>{3});
}

TEST_F(WatchHistoryTest, HistoryWindowListsTheNewestFirstAndClearsOnlyAfterAsking) {
    play(Series::Tv, Audio::Japanese, 12, Site::Sohu);
    play(Series::Tv, Audio::Mandarin, 7, Site::Letv);
    play(Series::Movies, Audio::Mandarin, 2, std::nullopt);
    window->findChild<QAction *>(QStringLiteral("观看记录"))->trigger();
    auto *history = qobject_cast<app::HistoryWindow *>(window->historyWindow());
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isVisible());
    EXPECT_FALSE(history->isModal());
    ASSERT_EQ(history->plays->topLevelItemCount(), 3);
    const auto row = [&](int i) {
        QStringList cells;
        for (int column = 1; column < 4; ++column)
            cells << history->plays->topLevelItem(i)->text(column);
        return cells.join(u'|');
    };
    const auto &t = catalog::tables();
    EXPECT_EQ(row(0), QStringLiteral("剧场版 国语|第2集  ") + t[catalog::TableId::MovieTitles].value(2) + QStringLiteral("|浏览器"));
    EXPECT_EQ(row(1), QStringLiteral("TV版 国语|第7集  ") + t[catalog::TableId::MandarinTitles].value(7) + QStringLiteral("|乐视"));
    EXPECT_EQ(row(2), QStringLiteral("TV版 日语|第12集  ") + t[catalog::TableId::JapaneseTitles].value(12) + QStringLiteral("|搜狐"));
    EXPECT_FALSE(history->plays->topLevelItem(0)->text(0).isEmpty());
    EXPECT_TRUE(history->emptyNote->isHidden());

    // A play while the window is open joins it at the top.
    play(Series::Tv, Audio::Japanese, 13, Site::Sohu);
    ASSERT_EQ(history->plays->topLevelItemCount(), 4);
    EXPECT_TRUE(row(0).startsWith(QStringLiteral("TV版 日语|第13集")));

    // "取消" keeps everything; "确定" clears the list, the marks and the file.
    answer = ui::AnswerCancel;
    history->clearButton->click();
    EXPECT_EQ(messages, (std::vector<std::string>{"确定要清除全部观看记录吗？|65|提示："}));
    EXPECT_EQ(history->plays->topLevelItemCount(), 4);
    answer = ui::AnswerOk;
    history->clearButton->click();
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(history->plays->topLevelItemCount(), 0);
    EXPECT_FALSE(history->emptyNote->isHidden());
    EXPECT_FALSE(history->clearButton->isEnabled());
    EXPECT_TRUE(tvModel()->watched().isEmpty());

    restart();
    EXPECT_TRUE(window->playHistory()->latest().isEmpty());
    EXPECT_TRUE(tvModel()->watched().isEmpty());
}

} // namespace
