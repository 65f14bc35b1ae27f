#pragma once
// Shared by the history tests: waiting for the worker's signals, collecting them, and the history
// file opened straight with Qt SQL, as another program would open it.

#include "history/WatchHistory.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <ostream>

namespace history {
// Readable failure messages for compared plays.
void PrintTo(const PlayRecord &play, std::ostream *out);
} // namespace history

namespace historytest {

// Handles events until `condition` holds; false when it still does not after a minute, which only
// a broken build takes.
bool waitUntil(const std::function<bool()> &condition);

// Everything one WatchHistory sends, in arrival order.
class Listener {
public:
    explicit Listener(history::WatchHistory &history);

    // Asks for a snapshot and waits for it.
    history::Snapshot load(int latestCount = history::WatchHistory::kDefaultLatestCount);
    // Asks for the newest plays and waits for them.
    QList<history::PlayRecord> latest(int count);

    QList<history::PlayRecord> recorded;
    int cleared = 0;

private:
    history::WatchHistory &history_;
    QObject context_;
    QList<history::Snapshot> snapshots_;
    QList<QList<history::PlayRecord>> latest_;
};

// The file opened with a connection of its own on the calling thread; closed on destruction.
class DirectDatabase {
public:
    explicit DirectDatabase(const QString &path);
    ~DirectDatabase();
    DirectDatabase(const DirectDatabase &) = delete;
    DirectDatabase &operator=(const DirectDatabase &) = delete;

    // Runs the statement; answers the first column of its first row (invalid when none).
    QVariant exec(const QString &sql);
    // The episode numbers of all plays, in ascending order.
    QList<int> episodes();

private:
    QString connectionName_;
};

} // namespace historytest
