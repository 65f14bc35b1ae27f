#include "history/HistoryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <optional>

namespace history {
namespace {

// Another program on the same file holds its write lock for milliseconds; waiting this long
// covers a slow disk without keeping the worker forever. A write still busy after it is tried
// again by the caller.
std::atomic<int> busyTimeoutMs{5000};

// SQLite's result codes, which Qt SQL reports as the native error code.
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

// Version 0 (an empty file) to version 1. The application id marks the file as ours.
const char *const kVersion1[] = {
    "CREATE TABLE plays ("
    " id INTEGER PRIMARY KEY,"
    " series INTEGER NOT NULL, audio INTEGER NOT NULL, episode INTEGER NOT NULL, site INTEGER NOT NULL,"
    " played_at INTEGER NOT NULL)", // milliseconds since 1970 UTC
    "CREATE INDEX plays_by_list ON plays (series, audio, played_at)",
    "CREATE INDEX plays_by_time ON plays (played_at)",
    "CREATE TABLE known_episodes ("
    " series INTEGER NOT NULL, audio INTEGER NOT NULL, count INTEGER NOT NULL,"
    " PRIMARY KEY (series, audio))",
};

QString uniqueConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("history-%1").arg(++counter);
}

int sqliteCode(const QSqlError &error) { return error.nativeErrorCode().toInt() & 0xff; }

std::optional<QVariant> scalar(QSqlQuery &query, const QString &sql) {
    if (!query.exec(sql) || !query.next())
        return std::nullopt;
    return query.value(0);
}

// Columns: series, audio, episode, site, played_at.
const QString kPlayColumns = QStringLiteral("series, audio, episode, site, played_at");

PlayRecord playAt(const QSqlQuery &query) {
    return PlayRecord{query.value(0).toInt(), query.value(1).toInt(), query.value(2).toInt(),
                      query.value(3).toInt(), QDateTime::fromMSecsSinceEpoch(query.value(4).toLongLong(), Qt::UTC)};
}

} // namespace

HistoryStore::HistoryStore(QString path) : path_(std::move(path)), connectionName_(uniqueConnectionName()) {}

HistoryStore::~HistoryStore() { closeConnection(); }

void HistoryStore::closeConnection() {
    if (QSqlDatabase::contains(connectionName_)) {
        QSqlDatabase::database(connectionName_, false).close();
        QSqlDatabase::removeDatabase(connectionName_);
    }
}

QSqlDatabase HistoryStore::database() const { return QSqlDatabase::database(connectionName_, false); }

HistoryStore::Opened HistoryStore::classify(const QSqlError &error) const {
    switch (sqliteCode(error)) {
    case kSqliteBusy:
    case kSqliteLocked:
        return Opened::Busy;
    case kSqliteCorrupt:
    case kSqliteNotADatabase:
        return Opened::Damaged;
    default:
        qWarning("history: cannot use %s: %s", qUtf8Printable(path_), qUtf8Printable(error.text()));
        return Opened::Failed;
    }
}

bool HistoryStore::ensureOpen() {
    if (open_)
        return access_ != Access::None;
    Opened state = openAndInspect();
    if (state == Opened::Foreign || state == Opened::Damaged) {
        closeConnection();
        state = moveAside() ? openAndInspect() : Opened::Failed;
    }
    if (state == Opened::Empty) {
        state = migrate();
        // Inspected again: the file now says what it is, whoever made it.
        if (state == Opened::Ours) {
            closeConnection();
            state = openAndInspect();
        }
    }
    if (state == Opened::Busy) { // another program holds the file: the next call tries again
        closeConnection();
        return false;
    }
    open_ = true;
    if (state != Opened::Ours) {
        closeConnection();
        access_ = Access::None;
        notice_ = Notice::NotAvailable;
        return false;
    }
    return true;
}

HistoryStore::Opened HistoryStore::openAndInspect() {
    if (!QDir().mkpath(QFileInfo(path_).absolutePath()))
        return Opened::Failed;
    // SQLite would open a write-protected file for reading only and fail each write later.
    const QFileInfo file(path_);
    if (file.exists() && !file.isWritable())
        return Opened::Failed;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db.setDatabaseName(path_);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs.load()));
    if (!db.open())
        return classify(db.lastError());

    QSqlQuery query(db);
    // The three facts are read in one transaction: another program making the file ours meanwhile
    // is seen wholly or not at all (read apart, its mark could be missed and its version seen, and
    // the file taken for a foreign one and moved aside).
    if (!query.exec(QStringLiteral("BEGIN")))
        return classify(query.lastError());
    const auto applicationId = scalar(query, QStringLiteral("PRAGMA application_id"));
    const auto version = applicationId ? scalar(query, QStringLiteral("PRAGMA user_version")) : std::nullopt;
    const auto tables = version ? scalar(query, QStringLiteral("SELECT count(*) FROM sqlite_master")) : std::nullopt;
    if (!tables)
        return classify(query.lastError());
    if (!query.exec(QStringLiteral("COMMIT")))
        return classify(query.lastError());

    Opened state = Opened::Ours;
    if (applicationId->toInt() == 0 && version->toInt() == 0 && tables->toInt() == 0) {
        state = Opened::Empty;
    } else if (applicationId->toInt() != kApplicationId || version->toInt() < 1) {
        return Opened::Foreign;
    } else {
        const auto check = scalar(query, QStringLiteral("PRAGMA quick_check"));
        if (!check)
            return classify(query.lastError());
        if (check->toString() != QLatin1String("ok"))
            return Opened::Damaged;
    }

    // A newer program's file is only read; SQLite itself then refuses any write on this connection.
    if (state == Opened::Ours && version->toInt() > kSchemaVersion) {
        access_ = Access::ReadOnly;
        notice_ = Notice::NewerFormatReadOnly;
        return query.exec(QStringLiteral("PRAGMA query_only = ON")) ? state : classify(query.lastError());
    }
    // Write-ahead logging: readers and one writer at a time, across programs. Each commit is
    // synced (FULL): plays are rare and written off the window's thread, so the sync costs nothing
    // the user sees, and a play survives a power cut as well as a killed program.
    if (!query.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !query.exec(QStringLiteral("PRAGMA synchronous = FULL")))
        return classify(query.lastError());
    return state;
}

HistoryStore::Opened HistoryStore::migrate() {
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return classify(query.lastError());
    // Another program may have made the file ours since it was inspected; the write lock is held now.
    const auto version = scalar(query, QStringLiteral("PRAGMA user_version"));
    bool done = version.has_value();
    if (done && version->toInt() < 1) {
        for (const char *statement : kVersion1)
            done = done && query.exec(QString::fromLatin1(statement));
        done = done && query.exec(QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId));
        done = done && query.exec(QStringLiteral("PRAGMA user_version = 1"));
    }
    if (done && query.exec(QStringLiteral("COMMIT")))
        return Opened::Ours;
    const QSqlError error = query.lastError();
    query.exec(QStringLiteral("ROLLBACK"));
    return classify(error);
}

bool HistoryStore::moveAside() {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = path_ + QStringLiteral(".damaged-") + stamp;
    QString aside = base;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = base + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(path_, aside)) {
        qWarning("history: cannot move the damaged %s aside", qUtf8Printable(path_));
        return false;
    }
    // The journals belong to the file moved aside; the shared-memory index is rebuilt from them.
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-journal")}) {
        if (QFileInfo::exists(path_ + suffix))
            QFile::rename(path_ + suffix, aside + suffix);
    }
    QFile::remove(path_ + QStringLiteral("-shm"));
    movedAsidePath_ = aside;
    notice_ = Notice::DamagedFileMovedAside;
    return true;
}

HistoryStore::Write HistoryStore::write(const QString &sql, const QVariantList &values) {
    if (!ensureOpen())
        return open_ ? Write::Failed : Write::Busy; // left unopened only while another program holds it
    if (access_ != Access::ReadWrite)
        return Write::Failed;
    QSqlQuery query(database());
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (query.exec())
        return Write::Committed;
    if (classify(query.lastError()) == Opened::Busy)
        return Write::Busy;
    qWarning("history: a write failed: %s", qUtf8Printable(query.lastError().text()));
    return Write::Failed;
}

HistoryStore::Write HistoryStore::record(const PlayRecord &play) {
    return write(QStringLiteral("INSERT INTO plays (%1) VALUES (?, ?, ?, ?, ?)").arg(kPlayColumns),
                 {play.series, play.audio, play.episode, play.site, play.playedAt.toMSecsSinceEpoch()});
}

HistoryStore::Write HistoryStore::clear() { return write(QStringLiteral("DELETE FROM plays"), {}); }

HistoryStore::Write HistoryStore::rememberKnownEpisodes(int series, int audio, int count) {
    return write(QStringLiteral("INSERT OR REPLACE INTO known_episodes (series, audio, count) VALUES (?, ?, ?)"),
                 {series, audio, count});
}

QList<PlayRecord> HistoryStore::latest(int count) {
    QList<PlayRecord> plays;
    if (!ensureOpen())
        return plays;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM plays ORDER BY played_at DESC, id DESC LIMIT ?").arg(kPlayColumns));
    query.addBindValue(count);
    query.exec();
    while (query.next())
        plays.append(playAt(query));
    return plays;
}

Snapshot HistoryStore::snapshot(int latestCount) {
    Snapshot snapshot;
    if (ensureOpen()) {
        QSqlQuery query(database());
        query.setForwardOnly(true);
        // One read transaction: another program's plays land wholly before or after it.
        query.exec(QStringLiteral("BEGIN"));
        query.exec(QStringLiteral("SELECT DISTINCT series, audio, episode FROM plays"));
        while (query.next())
            snapshot.watched[Track{query.value(0).toInt(), query.value(1).toInt()}].insert(query.value(2).toInt());
        query.exec(QStringLiteral("SELECT %1 FROM plays AS p WHERE id = (SELECT id FROM plays"
                                  " WHERE series = p.series AND audio = p.audio ORDER BY played_at DESC, id DESC LIMIT 1)")
                       .arg(kPlayColumns));
        while (query.next()) {
            const PlayRecord play = playAt(query);
            snapshot.lastPlayed.insert(Track{play.series, play.audio}, play);
        }
        query.exec(QStringLiteral("SELECT series, audio, count FROM known_episodes"));
        while (query.next())
            snapshot.knownEpisodes.insert(Track{query.value(0).toInt(), query.value(1).toInt()}, query.value(2).toInt());
        snapshot.latest = latest(latestCount);
        query.exec(QStringLiteral("COMMIT"));
    }
    snapshot.access = access_;
    snapshot.notice = std::exchange(notice_, Notice::None);
    if (snapshot.notice == Notice::DamagedFileMovedAside)
        snapshot.movedAsidePath = movedAsidePath_;
    return snapshot;
}

namespace testing {
void setBusyTimeoutMs(int milliseconds) { busyTimeoutMs = milliseconds; }
} // namespace testing

} // namespace history
