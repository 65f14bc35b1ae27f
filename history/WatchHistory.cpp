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
    explicit WorkerContext(WatchHistory *history) : history_(history) {}
    Q_INVOKABLE void runQueuedWork() { history_->runQueuedWork(); }

private:
    WatchHistory *history_;
};

WatchHistory::WatchHistory(const QString &databasePath, QObject *parent)
    : QObject(parent), path_(databasePath) {
    thread_.setObjectName(QStringLiteral("WatchHistory"));
    workerContext_ = new WorkerContext(this);
    workerContext_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, workerContext_, &QObject::deleteLater);
    thread_.start();
}

WatchHistory::~WatchHistory() {
    writeDeadlineMs_ = steadyNowMs() + kShutdownWritesMs;
    stopping_ = true;
    std::unique_lock lock(queues_);
    stopRequested_ = true;
    QMetaObject::invokeMethod(workerContext_, "runQueuedWork", Qt::QueuedConnection);
    // The worker's last step is seen through this object's own lock: nothing of it touches this
    // object afterwards.
    workerStopped_.wait(lock, [this] { return workerDone_; });
    lock.unlock();
    thread_.wait();
}

// Each hand-over wakes the other side while the queue's lock is held, so that everything the
// waking reads of the other side's object is ordered before the other side takes the work.
void WatchHistory::onWorker(std::function<void()> work) {
    std::lock_guard lock(queues_);
    work_.push_back(std::move(work));
    QMetaObject::invokeMethod(workerContext_, "runQueuedWork", Qt::QueuedConnection);
}

void WatchHistory::runQueuedWork() {
    for (;;) {
        std::function<void()> next;
        {
            std::lock_guard lock(queues_);
            if (work_.empty()) {
                if (!stopRequested_ || workerDone_)
                    return;
                store_.reset(); // closes and removes the connection on the thread that made it
                workerDone_ = true;
                workerStopped_.notify_all();
                QThread::currentThread()->quit();
                return;
            }
            next = std::move(work_.front());
            work_.pop_front();
        }
        next();
    }
}

// The first entry of a queue, taken under the queues' lock; an empty function when there is none.
std::function<void()> WatchHistory::takeFirst(std::deque<std::function<void()>> &queue) {
    std::lock_guard lock(queues_);
    if (queue.empty())
        return {};
    std::function<void()> first = std::move(queue.front());
    queue.pop_front();
    return first;
}

void WatchHistory::toOwner(std::function<void()> result) {
    std::lock_guard lock(queues_);
    results_.push_back(std::move(result));
    QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
}

void WatchHistory::deliver() {
    while (std::function<void()> next = takeFirst(results_))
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
