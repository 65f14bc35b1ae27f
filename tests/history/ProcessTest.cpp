// The history written by real processes: killed while they write, and two at once on one file.

#include "HistoryTestSupport.h"

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using historytest::DirectDatabase;

namespace {

// Starts the writer on `path` for episodes first..first+count-1.
void startWriter(QProcess &writer, const QString &path, int first, int count) {
    writer.start(QStringLiteral(HISTORY_WRITER_PATH), {path, QString::number(first), QString::number(count)});
    ASSERT_TRUE(writer.waitForStarted()) << qPrintable(writer.errorString());
}

// The episode numbers on the complete lines of the writer's output.
QList<int> reportedEpisodes(const QByteArray &output) {
    QList<int> episodes;
    for (const QByteArray &line : output.left(output.lastIndexOf('\n') + 1).split('\n'))
        if (!line.isEmpty())
            episodes.append(line.toInt());
    return episodes;
}

TEST(HistoryProcess, EveryPlayReportedCommittedSurvivesAKill) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    QSet<int> reported;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        QProcess writer;
        startWriter(writer, path, round * 1000 + 1, 1000);
        // Killed at a different point each round: the first while it makes the file, later ones
        // after a growing number of commits, mostly in the middle of the next.
        const int commitsBeforeKill = round * 3;
        QByteArray output;
        while (reportedEpisodes(output).size() < commitsBeforeKill) {
            ASSERT_TRUE(writer.waitForReadyRead(60000)) << "the writer stopped reporting plays";
            output += writer.readAllStandardOutput();
        }
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(60000));
        EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
        output += writer.readAllStandardOutput();
        for (int episode : reportedEpisodes(output))
            reported.insert(episode);
    }

    DirectDatabase direct(path);
    EXPECT_EQ(direct.exec(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    const QList<int> stored = direct.episodes();
    const QSet<int> storedSet(stored.cbegin(), stored.cend());
    EXPECT_EQ(storedSet.size(), stored.size()) << "a play stored twice";
    for (int episode : reported)
        EXPECT_TRUE(storedSet.contains(episode)) << "play " << episode << " was reported committed but is missing";
    EXPECT_GE(reported.size(), 3 * (0 + 1 + 2 + 3 + 4 + 5 + 6 + 7));
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*damaged*")}).isEmpty()) << "a killed write left a file taken for damaged";
}

TEST(HistoryProcess, TwoProcessesWritingAtOnceLoseAndDoubleNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    constexpr int kEach = 40;
    QProcess first, second;
    startWriter(first, path, 1, kEach);
    startWriter(second, path, 101, kEach);
    QList<int> expected;
    for (QProcess *writer : {&first, &second}) {
        ASSERT_TRUE(writer->waitForFinished(120000));
        EXPECT_EQ(writer->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(writer->exitCode(), 0) << writer->readAllStandardError().constData();
        const QList<int> episodes = reportedEpisodes(writer->readAllStandardOutput());
        EXPECT_EQ(episodes.size(), kEach);
        expected += episodes;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(DirectDatabase(path).episodes(), expected);
    EXPECT_EQ(expected.size(), 2 * kEach);
}

} // namespace
