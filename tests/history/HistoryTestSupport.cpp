/*
 * Support for the history tests. waitUntil pumps the event loop until a condition holds. Listener
 * records every signal a WatchHistory sends, and turns its asynchronous load and latest requests
 * into calls that return a result. DirectDatabase opens the history file through its own named Qt
 * SQL connection, so tests can check the file directly.
 */
#include "HistoryTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <gtest/gtest.h>

namespace history {
// gtest finds PrintTo through argument-dependent lookup, which is why it is in namespace history.
void PrintTo(const PlayRecord &play, std::ostream *out) {
    *out << "{series " << play.series << ", audio " << play.audio << ", episode " << play.episode << ", site "
         << play.site << ", " << qPrintable(play.playedAt.toString(Qt::ISODateWithMs)) << "}";
}
} // namespace history

namespace historytest {

bool waitUntil(const std::function<bool()> &condition) {
    QDeadlineTimer failsafe(60000);
    // The timer wakes the loop every 100 ms, so the condition is checked again even when no other
    // event comes.
    QTimer wake; // WaitForMoreEvents returns at the latest on its tick
    wake.start(100);
    while (!condition()) {
        if (failsafe.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

Listener::Listener(history::WatchHistory &history) : history_(history) {
    using history::WatchHistory;
    // The connections are made with context_ as receiver, so they end when the Listener is
    // destroyed, and the lambdas capturing this are never called on a dead object.
    QObject::connect(&history, &WatchHistory::recorded, &context_,
                     [this](const history::PlayRecord &play) { recorded.append(play); });
    QObject::connect(&history, &WatchHistory::cleared, &context_, [this] { ++cleared; });
    QObject::connect(&history, &WatchHistory::loaded, &context_,
                     [this](const history::Snapshot &snapshot) { snapshots_.append(snapshot); });
    QObject::connect(&history, &WatchHistory::latestLoaded, &context_,
                     [this](const QList<history::PlayRecord> &plays) { latest_.append(plays); });
}

history::Snapshot Listener::load(int latestCount) {
    const qsizetype before = snapshots_.size();
    history_.load(latestCount);
    EXPECT_TRUE(waitUntil([&] { return snapshots_.size() > before; })) << "no snapshot came";
    // Index `before` is the first snapshot that came after this request; if none came, value gives
    // an empty Snapshot.
    return snapshots_.value(before);
}

QList<history::PlayRecord> Listener::latest(int count) {
    const qsizetype before = latest_.size();
    history_.latest(count);
    EXPECT_TRUE(waitUntil([&] { return latest_.size() > before; })) << "no list of plays came";
    // Same scheme as load: the first list that arrives after the request, or an empty list after a
    // timeout.
    return latest_.value(before);
}

DirectDatabase::DirectDatabase(const QString &path) {
    static int counter = 0;
    // Qt keys connections by name, so each instance gets its own: "direct-1", "direct-2", and so
    // on.
    connectionName_ = QStringLiteral("direct-%1").arg(++counter);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db.setDatabaseName(path);
    // The busy timeout lets statements wait up to 10 s while another connection or process holds
    // the file's lock.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    EXPECT_TRUE(db.open()) << qPrintable(db.lastError().text());
}

DirectDatabase::~DirectDatabase() {
    // database(name, false) only looks the connection up, without opening it; closing it first
    // lets removeDatabase drop a connection that is no longer in use.
    QSqlDatabase::database(connectionName_, false).close();
    QSqlDatabase::removeDatabase(connectionName_);
}

QVariant DirectDatabase::exec(const QString &sql) {
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    EXPECT_TRUE(query.exec(sql)) << qPrintable(sql) << ": " << qPrintable(query.lastError().text());
    // Only the first row's first column is returned, and it is invalid when the statement yields
    // no rows.
    return query.next() ? query.value(0) : QVariant();
}

QList<int> DirectDatabase::episodes() {
    QList<int> episodes;
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    EXPECT_TRUE(query.exec(QStringLiteral("SELECT episode FROM plays ORDER BY episode"))) << qPrintable(query.lastError().text());
    while (query.next())
        episodes.append(query.value(0).toInt());
    return episodes;
}

} // namespace historytest
