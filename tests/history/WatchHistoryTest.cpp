// The watch history in one program: plays kept across instances, "continue watching", and the
// files it must not trust or cannot write.

#include "HistoryTestSupport.h"

#include "history/HistoryStore.h"
#include "history/WatchHistory.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using history::Access;
using history::Notice;
using history::PlayRecord;
using history::Snapshot;
using history::Track;
using history::WatchHistory;
using historytest::DirectDatabase;
using historytest::Listener;

namespace {

// The program's values: series TV 0 / movies 1, audio Japanese 0 / Mandarin 1, site Sohu 0 / LeTV 1 / iQiyi 2.
constexpr int kTv = 0, kMovies = 1, kJapanese = 0, kMandarin = 1, kSohu = 0, kLetv = 1, kIqiyi = 2;

// Every play gets the same UTC evening and differs only in minute, so a larger argument is always
// a later time. For example, at(4) is later than at(1). The argument must stay below 60 for QTime
// to be valid.
QDateTime at(int minute) { return QDateTime(QDate(2026, 12, 1), QTime(20, minute), Qt::UTC); }

// A file that cannot be opened reads as an empty array, so a path that does not exist compares
// equal to an empty file in the before/after checks.
QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ASSERTs here return only from this helper on failure; the calling test still carries on
// after a failed write.
void write(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Each test gets its own temporary folder, which is removed with the fixture, so no history file
// carries over between tests.
class WatchHistoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString file(const QString &name = QStringLiteral("history.sqlite")) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
};

TEST_F(WatchHistoryTest, PlaysComeBackInANewInstanceAndClearEmptiesThem) {
    const QList<PlayRecord> plays = {
        {kTv, kJapanese, 1, kSohu, at(0)},   {kTv, kJapanese, 2, kLetv, at(1)}, {kMovies, kJapanese, 1, kSohu, at(2)},
        {kTv, kMandarin, 4, kIqiyi, at(3)},  {kTv, kJapanese, 1, kIqiyi, at(4)}, // episode 1 again, last of its list
    };
    {
        // Destroyed right after the calls: the destructor carries out the queued writes.
        WatchHistory history(file());
        // The fifth play repeats episode 1 of the first list on another site, so the per-track
        // expectations below must keep one copy in the watched set but the later play as the last
        // played.
        for (const PlayRecord &play : plays)
            history.record(play);
        history.rememberKnownEpisodes(kTv, kJapanese, 26);
    }

    // A second instance on the same path can only see what the first one's destructor committed.
    WatchHistory history(file());
    Listener listener(history);
    const Snapshot snapshot = listener.load();
    EXPECT_EQ(snapshot.access, Access::ReadWrite);
    EXPECT_EQ(snapshot.notice, Notice::None);
    // Times rise with the index, so newest-first is plain reverse order. Both plays of episode 1
    // stay in it: latest keeps every play, not one per episode.
    const QList<PlayRecord> newestFirst(plays.crbegin(), plays.crend());
    EXPECT_EQ(snapshot.latest, newestFirst);
    EXPECT_EQ(listener.latest(2), newestFirst.first(2));

    // Sets make the repeated episode 1 count once for its track.
    const QMap<Track, QSet<int>> watched = {
        {{kTv, kJapanese}, {1, 2}}, {{kTv, kMandarin}, {4}}, {{kMovies, kJapanese}, {1}}};
    EXPECT_EQ(snapshot.watched, watched);
    // The TV/Japanese entry is plays[4] (minute 4), not plays[0] (minute 0): the later play of the
    // same track wins.
    const QMap<Track, PlayRecord> lastPlayed = {
        {{kTv, kJapanese}, plays[4]}, {{kTv, kMandarin}, plays[3]}, {{kMovies, kJapanese}, plays[2]}};
    EXPECT_EQ(snapshot.lastPlayed, lastPlayed);
    EXPECT_EQ(snapshot.knownEpisodes, (QMap<Track, int>{{{kTv, kJapanese}, 26}}));

    history.clear();
    // clear() finishes asynchronously, so the load waits until the listener has counted the clear.
    ASSERT_TRUE(historytest::waitUntil([&] { return listener.cleared == 1; }));
    const Snapshot afterClear = listener.load();
    EXPECT_TRUE(afterClear.latest.isEmpty());
    EXPECT_TRUE(afterClear.watched.isEmpty());
    EXPECT_TRUE(afterClear.lastPlayed.isEmpty());
    EXPECT_EQ(afterClear.knownEpisodes.value({kTv, kJapanese}), 26) << "clearing the plays keeps the known episodes";
}

TEST(NextToContinue, IsTheEpisodeAfterTheLastPlayedOfTheSameList) {
    Snapshot snapshot;
    snapshot.lastPlayed.insert({kTv, kJapanese}, {kTv, kJapanese, 5, kSohu, at(0)});
    snapshot.lastPlayed.insert({kMovies, kJapanese}, {kMovies, kJapanese, 3, kLetv, at(1)});

    const struct {
        const char *what;
        int series, audio, episodeCount;
        std::optional<int> next;
    } cases[] = {
        {"played 5 of 26", kTv, kJapanese, 26, 6},
        {"played the last", kTv, kJapanese, 5, std::nullopt},
        {"none played in Mandarin", kTv, kMandarin, 26, 1},
        {"movies apart from TV, last movie played", kMovies, kJapanese, 3, std::nullopt},
        {"movies apart from TV, more movies since", kMovies, kJapanese, 4, 4},
        {"no movies played in Mandarin", kMovies, kMandarin, 4, 1},
        {"an empty list", kTv, kMandarin, 0, std::nullopt},
    };
    // Traced from the table: 5 played of 26 gives 6; with only 5 in the list it gives none. A
    // track with no last play starts at 1. A count of 0 gives none even then. Movies are looked up
    // under their own series value, so movie 3 of 4 gives 4.
    for (const auto &c : cases)
        EXPECT_EQ(history::nextToContinue(snapshot, c.series, c.audio, c.episodeCount), c.next) << c.what;
}

TEST_F(WatchHistoryTest, ABadFileIsMovedAsideOnceAndAFreshOneUsed) {
    const struct {
        const char *what;
        std::function<void(const QString &path)> make;
    } cases[] = {
        {"random bytes",
         [](const QString &path) {
             // fillRange takes a count of 32-bit words: 8192 / 4 = 2048 words cover every byte.
             // Seed 7 makes the same bytes on each run.
             QByteArray bytes(8192, Qt::Uninitialized);
             QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
             write(path, bytes);
         }},
        {"a text file", [](const QString &path) { write(path, QStringLiteral("岚影迷的观看记录\n").repeated(50).toUtf8()); }},
        {"another program's database",
         [](const QString &path) {
             // A well-formed SQLite file, but with only a table the history does not use, so it
             // must be treated as bad rather than opened.
             DirectDatabase other(path);
             other.exec(QStringLiteral("CREATE TABLE notes (text TEXT)"));
             other.exec(QStringLiteral("INSERT INTO notes VALUES ('not ours')"));
         }},
        {"our file with a damaged page",
         [](const QString &path) {
             {
                 WatchHistory history(path);
                 // Two hundred plays grow the file past its first 4096-byte page, which the size
                 // check below relies on.
                 for (int episode = 1; episode <= 200; ++episode)
                     history.record({kTv, kJapanese, episode, kSohu, at(0)});
             }
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_GT(file.size(), 4096);
             file.seek(4096); // every page after the first, which holds the schema
             // Overwrites from offset 4096 to the end with one repeated byte, leaving the first
             // page intact and the rest unreadable.
             file.write(QByteArray(file.size() - 4096, '\x5a'));
         }},
    };
    // The aside name is the original file name, ".damaged-", then a group of 8 digits and a group
    // of 6 digits.
    const QRegularExpression asideName(QStringLiteral("^history\\.sqlite\\.damaged-\\d{8}-\\d{6}$"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder per case keeps one case's aside file and history from meeting the next
        // case.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.sqlite"));
        c.make(path);
        // Read before the history opens the path, so the comparison below proves the moved-aside
        // file is byte for byte what was there.
        const QByteArray original = contents(path);

        WatchHistory history(path);
        Listener listener(history);
        const Snapshot first = listener.load();
        EXPECT_EQ(first.notice, Notice::DamagedFileMovedAside);
        EXPECT_EQ(first.access, Access::ReadWrite);
        EXPECT_TRUE(first.latest.isEmpty());
        EXPECT_TRUE(asideName.match(QFileInfo(first.movedAsidePath).fileName()).hasMatch()) << qPrintable(first.movedAsidePath);
        EXPECT_EQ(contents(first.movedAsidePath), original) << "the bad file is kept as it was";

        const PlayRecord play{kTv, kJapanese, 3, kLetv, at(5)};
        history.record(play);
        const Snapshot second = listener.load();
        EXPECT_EQ(second.notice, Notice::None) << "told once";
        EXPECT_TRUE(second.movedAsidePath.isEmpty());
        // Only the new play appears, so nothing from the bad file was read into the fresh one.
        EXPECT_EQ(second.latest, QList<PlayRecord>{play});
    }
}

// Every kind of write, then two snapshots: a file the program must not write answers them all.
std::pair<Snapshot, Snapshot> writeEverythingThenLoadTwice(WatchHistory &history, Listener &listener) {
    history.record({kTv, kJapanese, 3, kSohu, at(2)});
    history.rememberKnownEpisodes(kTv, kJapanese, 30);
    history.clear();
    // The first snapshot is taken in its own statement, before the second, so a notice given once
    // can only show in the first.
    Snapshot first = listener.load();
    return {first, listener.load()};
}

// A location that cannot be written: no history, told once, and every call does nothing.
void expectNoHistory(const QString &path) {
    // Taken before the instance exists; the final comparison runs after its destructor, which is
    // when queued writes would have been made.
    const QByteArray before = contents(path);
    {
        WatchHistory history(path);
        Listener listener(history);
        const auto [first, second] = writeEverythingThenLoadTwice(history, listener);
        EXPECT_EQ(first.access, Access::None);
        EXPECT_EQ(first.notice, Notice::NotAvailable);
        EXPECT_TRUE(first.latest.isEmpty());
        EXPECT_EQ(second.access, Access::None);
        EXPECT_EQ(second.notice, Notice::None) << "told once";
        EXPECT_TRUE(listener.latest(5).isEmpty());
        // The calls ran in order before the snapshots came, so their signals would have come first.
        EXPECT_TRUE(listener.recorded.isEmpty());
        EXPECT_EQ(listener.cleared, 0);
    }
    EXPECT_EQ(contents(path), before) << "nothing written";
}

// Mode 0555: everyone may read and enter, nobody may write.
constexpr QFile::Permissions kReadOnly =
    QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

// Whether this user writes a file into `folder` despite its mode (root does).
bool writesDespiteMode(const QString &folder) {
    QFile probe(folder + QStringLiteral("/probe"));
    // The probe is removed as soon as it opens, so a writable folder is left empty.
    return probe.open(QIODevice::WriteOnly) && probe.remove();
}

TEST_F(WatchHistoryTest, AFolderUnderARegularFileGivesNoHistory) {
    write(file(QStringLiteral("plain-file")), "a file where the folder should be");
    // The parent of this path is a regular file, so no folder can be made for the database.
    expectNoHistory(file(QStringLiteral("plain-file/history.sqlite")));
}

TEST_F(WatchHistoryTest, AReadOnlyFolderGivesNoHistory) {
    const QString folder = file(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::setPermissions(folder, kReadOnly));
    if (writesDespiteMode(folder))
        GTEST_SKIP() << "this user writes into a folder of mode 0555 (root); the folder under a regular file covers it";
    expectNoHistory(folder + QStringLiteral("/history.sqlite"));
    // Restores write access so the temporary folder can be deleted afterwards.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(WatchHistoryTest, AWriteProtectedFileGivesNoHistory) {
    {
        WatchHistory history(file());
        // Makes a real history file first, so the refusal below comes from the mode and not from a
        // missing file.
        history.record({kTv, kJapanese, 1, kSohu, at(0)});
    }
    ASSERT_TRUE(QFile::setPermissions(file(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QFile probe(file());
    // If the 0444 file still opens for writing, the mode does not restrict this user and the test
    // cannot apply.
    if (probe.open(QIODevice::ReadWrite))
        GTEST_SKIP() << "this user writes into a file of mode 0444 (root)";
    expectNoHistory(file());
}

TEST_F(WatchHistoryTest, ANewerProgramsFileIsReadButNeverWritten) {
    const QList<PlayRecord> plays = {{kTv, kJapanese, 1, kSohu, at(0)}, {kTv, kJapanese, 2, kSohu, at(1)}};
    {
        WatchHistory history(file());
        for (const PlayRecord &play : plays)
            history.record(play);
        history.rememberKnownEpisodes(kTv, kJapanese, 26);
    }
    // A user_version above anything the program writes marks the file as a newer format.
    DirectDatabase(file()).exec(QStringLiteral("PRAGMA user_version = 99"));

    {
        WatchHistory history(file());
        Listener listener(history);
        const auto [first, second] = writeEverythingThenLoadTwice(history, listener);
        EXPECT_EQ(first.access, Access::ReadOnly);
        EXPECT_EQ(first.notice, Notice::NewerFormatReadOnly);
        EXPECT_EQ(first.latest, QList<PlayRecord>(plays.crbegin(), plays.crend()));
        // The clear() just made did not reach the data, so the count of 26 and both plays are
        // still there.
        EXPECT_EQ(first.knownEpisodes.value({kTv, kJapanese}), 26);
        EXPECT_EQ(second.access, Access::ReadOnly);
        EXPECT_EQ(second.notice, Notice::None) << "told once";
        EXPECT_TRUE(listener.recorded.isEmpty());
        EXPECT_EQ(listener.cleared, 0);
    }

    DirectDatabase direct(file());
    // Reading the file directly after the instance is gone shows its version number was never
    // lowered.
    EXPECT_EQ(direct.exec(QStringLiteral("PRAGMA user_version")).toInt(), 99) << "never downgraded";
    EXPECT_EQ(direct.episodes(), (QList<int>{1, 2}));
    EXPECT_EQ(direct.exec(QStringLiteral("SELECT count FROM known_episodes")).toInt(), 26);
}

TEST_F(WatchHistoryTest, TwoInstancesWritingAtOnceLoseAndDoubleNothing) {
    constexpr int kEach = 40;
    WatchHistory first(file());
    WatchHistory second(file());
    Listener firstListener(first);
    Listener secondListener(second);
    for (int i = 1; i <= kEach; ++i) {
        // A default QDateTime: this test checks counts and contents, not times.
        first.record({kTv, kJapanese, i, kSohu, {}});
        second.record({kTv, kMandarin, 100 + i, kIqiyi, {}});
    }
    ASSERT_TRUE(historytest::waitUntil(
        [&] { return firstListener.recorded.size() == kEach && secondListener.recorded.size() == kEach; }));

    // 1 to 40 then 101 to 140, each once: 80 values, so no play was dropped or written twice by
    // the two instances.
    QList<int> expected;
    for (int i = 1; i <= kEach; ++i)
        expected.append(i);
    for (int i = 1; i <= kEach; ++i)
        expected.append(100 + i);
    EXPECT_EQ(DirectDatabase(file()).episodes(), expected);
    // One instance's snapshot holds the other instance's plays as well, all 80.
    EXPECT_EQ(firstListener.load(1000).latest.size(), 2 * kEach);
}

// Warnings of the history seen by a test, from any thread; the previous handler is put back.
class WarningWatch {
public:
    // qInstallMessageHandler takes a plain function pointer with no context, hence the static
    // members.
    WarningWatch() { previous_ = qInstallMessageHandler(&WarningWatch::handle); }
    ~WarningWatch() { qInstallMessageHandler(previous_); }
    static bool sawBusyWrite() { return busyWrite_; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (message.contains(QLatin1String("held by another program")))
            busyWrite_ = true;
        // Each message is passed on to the handler that was installed before, so logging still
        // works while the watch is active.
        previous_(type, context, message);
    }
    static inline QtMessageHandler previous_ = nullptr;
    // Atomic because the handler runs on whichever thread logs, while the test reads the flag from
    // its own thread.
    static inline std::atomic<bool> busyWrite_{false};
};

// Another program holding the file's write lock far longer than one statement waits: the play and
// the cleared list are kept until the lock is let go, then committed, never dropped.
TEST_F(WatchHistoryTest, WritesWaitOutAnotherProgramsLongLock) {
    struct ShortBusyTimeout {
        // With a 20 ms wait, a lock held across several waits shows up fast. The destructor puts
        // 5000 back even if an ASSERT leaves the test early.
        ShortBusyTimeout() { history::testing::setBusyTimeoutMs(20); }
        ~ShortBusyTimeout() { history::testing::setBusyTimeoutMs(5000); }
    } shortBusyTimeout;
    WarningWatch warnings;
    WatchHistory history(file());
    Listener listener(history);
    history.record({kTv, kJapanese, 1, kSohu, at(0)});
    // The first play is committed before the other connection takes the lock, so it cannot be
    // caught up in the wait.
    ASSERT_TRUE(historytest::waitUntil([&] { return listener.recorded.size() == 1; }));

    {
        DirectDatabase other(file());
        // BEGIN IMMEDIATE takes SQLite's write lock at once, so every write by the history meets a
        // busy database until COMMIT.
        other.exec(QStringLiteral("BEGIN IMMEDIATE"));
        history.clear();
        history.record({kTv, kJapanese, 2, kLetv, at(1)});
        ASSERT_TRUE(historytest::waitUntil([] { return WarningWatch::sawBusyWrite(); }));
        // The busy warning has been logged, yet no clear has been reported: the clear is held, not
        // dropped or reported early.
        EXPECT_EQ(listener.cleared, 0);
        other.exec(QStringLiteral("COMMIT"));
    }
    ASSERT_TRUE(historytest::waitUntil([&] { return listener.recorded.size() == 2; }));
    EXPECT_EQ(listener.cleared, 1);
    // The clear and then the second play were committed in the order they were called: episode 1
    // is gone and only episode 2 remains.
    EXPECT_EQ(DirectDatabase(file()).episodes(), QList<int>{2});
}

} // namespace
