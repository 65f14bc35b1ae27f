#include "history/WatchHistory.h"

#include "history/HistoryStore.h"

#include <QDeadlineTimer>
#include <QMetaObject>

namespace history {
namespace {

// How long the destructor lets queued writes start. Each write waits at most the file's busy
// timeout, so shutting down stays bounded even when another program holds the file.
constexpr qint64 kShutdownWritesMs = 3000;

qint64 steadyNowMs() { return QDeadlineTimer::current().deadline(); }

} // namespace

WatchHistory::WatchHistory(const QString &databasePath, QObject *parent)
    : QObject(parent), path_(databasePath) {
    thread_.setObjectName(QStringLiteral("WatchHistory"));
    workerContext_ = new QObject;
    workerContext_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, workerContext_, &QObject::deleteLater);
    thread_.start();
}

WatchHistory::~WatchHistory() {
    writeDeadlineMs_ = steadyNowMs() + kShutdownWritesMs;
    stopping_ = true;
    onWorker([this] {
        store_.reset(); // closes and removes the connection on the thread that made it
        QThread::currentThread()->quit();
    });
    thread_.wait();
}

template <typename Work> void WatchHistory::onWorker(Work &&work) {
    QMetaObject::invokeMethod(workerContext_, std::forward<Work>(work), Qt::QueuedConnection);
}

HistoryStore &WatchHistory::store() {
    if (!store_)
        store_ = std::make_unique<HistoryStore>(path_);
    return *store_;
}

bool WatchHistory::writeMayStart() const {
    if (!stopping_ || steadyNowMs() < writeDeadlineMs_)
        return true;
    qWarning("history: a write queued at shutdown was dropped");
    return false;
}

void WatchHistory::record(PlayRecord play) {
    if (!play.playedAt.isValid())
        play.playedAt = QDateTime::currentDateTimeUtc();
    onWorker([this, play] {
        if (writeMayStart() && store().record(play))
            emit recorded(play);
    });
}

void WatchHistory::load(int latestCount) {
    onWorker([this, latestCount] {
        if (!stopping_)
            emit loaded(store().snapshot(latestCount));
    });
}

void WatchHistory::clear() {
    onWorker([this] {
        if (writeMayStart() && store().clear())
            emit cleared();
    });
}

void WatchHistory::latest(int count) {
    onWorker([this, count] {
        if (!stopping_)
            emit latestLoaded(store().latest(count));
    });
}

void WatchHistory::rememberKnownEpisodes(int series, int audio, int count) {
    onWorker([this, series, audio, count] {
        if (writeMayStart())
            store().rememberKnownEpisodes(series, audio, count);
    });
}

} // namespace history
