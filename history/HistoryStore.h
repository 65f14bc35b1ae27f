#pragma once
// The history file itself, used from one thread only (a Qt SQL connection belongs to the thread
// that made it). WatchHistory runs it on its worker; nothing here waits on another thread.
//
// Rules for the file at the given path:
//  - missing or an empty SQLite database: made into ours (schema version 1);
//  - ours (our application id, schema version >= 1) and whole: used; a newer schema version is
//    only read (the connection is made query-only), never migrated down or wiped;
//  - anything else (not SQLite, damaged, another program's database): renamed aside with a dated
//    name and replaced by a fresh one;
//  - a location that cannot be created or opened: no history this run.

#include "history/HistorySnapshot.h"

#include <QString>
#include <QVariantList>

class QSqlDatabase;
class QSqlError;

namespace history {

class HistoryStore {
public:
    static constexpr int kSchemaVersion = 1;
    // "LYMH" in the file header, telling our file from any other SQLite database.
    static constexpr int kApplicationId = 0x4C594D48;

    explicit HistoryStore(QString path);
    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    // What became of a write: Busy when another program held the file longer than the busy
    // timeout, so that trying again later may commit it.
    enum class Write { Committed, Busy, Failed };

    // Each call opens the file first if it is not open yet.
    Write record(const PlayRecord &play);
    Write clear();
    Write rememberKnownEpisodes(int series, int audio, int count);
    QList<PlayRecord> latest(int count);
    // Takes the pending notice: it is reported in one snapshot only.
    Snapshot snapshot(int latestCount);

private:
    enum class Opened { Ours, Empty, Foreign, Damaged, Busy, Failed };

    // Opens the file once, moving a damaged one aside and making an empty one ours; answers
    // whether it can be read.
    bool ensureOpen();
    Opened openAndInspect();
    Opened migrate();
    bool moveAside();
    void closeConnection();
    QSqlDatabase database() const;
    Opened classify(const QSqlError &error) const;
    Write write(const QString &sql, const QVariantList &values);

    const QString path_;
    const QString connectionName_;
    bool open_ = false;
    Access access_ = Access::ReadWrite;
    Notice notice_ = Notice::None;
    QString movedAsidePath_;
};

namespace testing {
// How long one statement waits for another program's lock before answering busy; the tests shorten
// it to see a long lock without waiting seconds.
void setBusyTimeoutMs(int milliseconds);
} // namespace testing

} // namespace history
