#include "history/WatchHistory.h"

#include "history/HistoryStore.h"

#include <QDeadlineTimer>
#include <QMetaObject>

#include <utility>

namespace history {
namespace {

// How long the destructor lets queued writes start. Each write waits at most the file's busy
// timeout, so shutting down stays bounded even when another program holds the file.
constexpr qint64 kShutdownWritesMs = 3000;

// The pause between tries of a write whose file another program holds; each try has already
// waited the file's busy timeout.
constexpr unsigned long kBusyRetryPauseMs = 50;

qint64 steadyNowMs() { return QDeadlineTimer::current().deadline(); }

// Carries out one write, trying again for as long as another program holds the file and `mayStart`
// allows; answers whether it committed.
bool writeUntilDone(const std::function<HistoryStore::Write()> &attempt, const std::function<bool()> &mayStart) {
    bool toldBusy = false;
    while (mayStart()) {
        switch (attempt()) {
        case HistoryStore::Write::Committed:
            return true;
        case HistoryStore::Write::Failed:
            return false;
        case HistoryStore::Write::Busy:
            if (!std::exchange(toldBusy, true))
                qWarning("history: the file is held by another program; the write waits for it");
            QThread::msleep(kBusyRetryPauseMs);
            break;
        }
    }
    return false;
}

} // namespace

// The worker thread's end of the work queue: a queued call by name (nothing of the caller's travels
// in it) makes it run what the queue holds.
class WorkerContext : public QObject {
    Q_OBJECT
public:
    WorkerContext(WatchHistory *history, std::shared_ptr<WatchHistory::Queues> queues)
        : history_(history), queues_(std::move(queues)) {}
    Q_INVOKABLE void runQueuedWork() {
        // A call queued before the worker ended may come after the history is gone. Only this
        // thread ends the worker, so a history whose worker is not done yet is still there.
        {
            std::lock_guard lock(queues_->mutex);
            if (queues_->workerDone)
                return;
        }
        history_->runQueuedWork();
    }

private:
    WatchHistory *history_;
    const std::shared_ptr<WatchHistory::Queues> queues_;
};

WatchHistory::WatchHistory(const QString &databasePath, QObject *parent)
    : QObject(parent), path_(databasePath) {
    thread_.setObjectName(QStringLiteral("WatchHistory"));
    workerContext_ = new WorkerContext(this, queues_);
    workerContext_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, workerContext_, &QObject::deleteLater);
    thread_.start();
}

WatchHistory::~WatchHistory() {
    writeDeadlineMs_ = steadyNowMs() + kShutdownWritesMs;
    stopping_ = true;
    Queues &queues = *queues_;
    std::unique_lock lock(queues.mutex);
    queues.stopRequested = true;
    QMetaObject::invokeMethod(workerContext_, "runQueuedWork", Qt::QueuedConnection);
    // The worker's last step is seen through the queues' lock: nothing of it touches this object
    // afterwards.
    queues.workerStopped.wait(lock, [&queues] { return queues.workerDone; });
    lock.unlock();
    thread_.wait();
}

// Each hand-over wakes the other side while the queue's lock is held, so that everything the
// waking reads of the other side's object is ordered before the other side takes the work.
void WatchHistory::onWorker(std::function<void()> work) {
    std::lock_guard lock(queues_->mutex);
    queues_->work.push_back(std::move(work));
    QMetaObject::invokeMethod(workerContext_, "runQueuedWork", Qt::QueuedConnection);
}

void WatchHistory::runQueuedWork() {
    Queues &queues = *queues_;
    for (;;) {
        std::function<void()> next;
        {
            std::lock_guard lock(queues.mutex);
            if (queues.work.empty()) {
                if (!queues.stopRequested)
                    return;
                store_.reset(); // closes and removes the connection on the thread that made it
                queues.workerDone = true;
                queues.workerStopped.notify_all();
                QThread::currentThread()->quit();
                return; // this object may be gone once the lock is let go
            }
            next = std::move(queues.work.front());
            queues.work.pop_front();
        }
        next();
    }
}

// The first result, taken under the queues' lock; an empty function when there is none.
std::function<void()> WatchHistory::takeFirstResult() {
    std::lock_guard lock(queues_->mutex);
    if (queues_->results.empty())
        return {};
    std::function<void()> first = std::move(queues_->results.front());
    queues_->results.pop_front();
    return first;
}

void WatchHistory::toOwner(std::function<void()> result) {
    std::lock_guard lock(queues_->mutex);
    queues_->results.push_back(std::move(result));
    QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
}

void WatchHistory::deliver() {
    while (std::function<void()> next = takeFirstResult())
        next();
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
        if (writeUntilDone([&] { return store().record(play); }, [this] { return writeMayStart(); }))
            toOwner([this, play] { emit recorded(play); });
    });
}

void WatchHistory::load(int latestCount) {
    onWorker([this, latestCount] {
        if (!stopping_)
            toOwner([this, snapshot = store().snapshot(latestCount)] { emit loaded(snapshot); });
    });
}

void WatchHistory::clear() {
    onWorker([this] {
        if (writeUntilDone([&] { return store().clear(); }, [this] { return writeMayStart(); }))
            toOwner([this] { emit cleared(); });
    });
}

void WatchHistory::latest(int count) {
    onWorker([this, count] {
        if (!stopping_)
            toOwner([this, plays = store().latest(count)] { emit latestLoaded(plays); });
    });
}

void WatchHistory::rememberKnownEpisodes(int series, int audio, int count) {
    onWorker([this, series, audio, count] {
        writeUntilDone([&] { return store().rememberKnownEpisodes(series, audio, count); },
                       [this] { return writeMayStart(); });
    });
}

} // namespace history

#include "WatchHistory.moc"
