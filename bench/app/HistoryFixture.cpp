#include "HistoryFixture.h"

#include "history/WatchHistory.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <cstdio>
#include <cstdlib>

namespace benchapp {

void writeHistory(const QString &path, int plays, int episodes) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    {
        // The first play makes the file; the destructor waits for its commit.
        history::WatchHistory history(path);
        history.record({0, 0, 1, 0, now});
    }
    // The rest in one transaction: through the library each play would be a synced commit of its own.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-history"));
        db.setDatabaseName(path);
        QSqlQuery query(db);
        bool written = db.open() && db.transaction();
        query.prepare(QStringLiteral("INSERT INTO plays (series, audio, episode, site, played_at) VALUES (?, ?, ?, ?, ?)"));
        for (int i = 1; written && i < plays; ++i) {
            query.addBindValue(0);
            query.addBindValue(i % 2);
            query.addBindValue(1 + i % episodes);
            query.addBindValue(i % 3);
            query.addBindValue(now.addDays(-i).toMSecsSinceEpoch());
            written = query.exec();
        }
        written = written && db.commit();
        if (!written) {
            std::fprintf(stderr, "bench: cannot write the history %s\n", qPrintable(path));
            std::exit(1);
        }
        query = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-history"));
}

} // namespace benchapp
