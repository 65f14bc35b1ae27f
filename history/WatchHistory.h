#pragma once
// The watch history: every play of an episode, kept in an SQLite file that outlives the program.
//
// All file work runs on one worker thread owned by this object, in the order of the calls; the
// calling thread never waits on the file. Results come back as signals, emitted on the thread this
// object lives in (the window's), from its event loop. Work and results cross between the threads
// through queues under a lock of this object's; Qt's queued calls only wake the other side and
// carry nothing. A call that cannot be carried out (no file, a newer program's file) does nothing.

#include "history/HistorySnapshot.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace history {

class HistoryStore;

class WatchHistory : public QObject {
    Q_OBJECT

public:
    static constexpr int kDefaultLatestCount = 100;

    // The file is opened at the first call; a missing folder is made. The program passes its
    // application data folder + "/history.sqlite".
    explicit WatchHistory(const QString &databasePath, QObject *parent = nullptr);
    // Carries out the queued calls (writes that start within a few seconds; reads are dropped)
    // and stops the worker. Until then a write that finds the file held by another program waits
    // and tries again: a play is never dropped for that.
    ~WatchHistory() override;

    // Records one play; `recorded` follows once it is committed. An invalid playedAt is stamped now.
    void record(PlayRecord play);
    // Opens the file (making, migrating or moving a bad one aside) and sends a snapshot with the
    // newest `latestCount` plays.
    void load(int latestCount = kDefaultLatestCount);
    // Deletes every play (the known episode counts stay); `cleared` follows.
    void clear();
    // Sends the newest `count` plays, newest first.
    void latest(int count);
    // Remembers how many episodes a list had at this start, for the next start's snapshot.
    void rememberKnownEpisodes(int series, int audio, int count);

signals:
    void recorded(const history::PlayRecord &play);
    void loaded(const history::Snapshot &snapshot);
    void cleared();
    void latestLoaded(const QList<history::PlayRecord> &plays);

private:
    friend class WorkerContext;
    void onWorker(std::function<void()> work);
    // Hands a result over to this object's thread, where `deliver` runs it.
    void toOwner(std::function<void()> result);
    void runQueuedWork();       // worker thread
    Q_INVOKABLE void deliver(); // this object's thread
    std::function<void()> takeFirstResult();
    HistoryStore &store(); // worker thread only
    bool writeMayStart() const;

    const QString path_;
    QThread thread_;
    QObject *workerContext_ = nullptr; // lives on thread_, deleted there as it ends
    // The hand-over between the threads. Shared with the worker's end of it, which may still be
    // woken by calls queued before the worker ended, after this object is gone: those find the
    // worker done here and touch nothing else.
    struct Queues {
        std::mutex mutex;
        std::deque<std::function<void()>> work;    // for the worker, in call order
        std::deque<std::function<void()>> results; // for this object's thread
        std::condition_variable workerStopped;
        bool stopRequested = false; // the worker ends once its queue is empty
        bool workerDone = false;    // the worker has run its last step
    };
    const std::shared_ptr<Queues> queues_ = std::make_shared<Queues>();
    std::unique_ptr<HistoryStore> store_; // made, used and destroyed on thread_
    std::atomic<bool> stopping_{false};
    std::atomic<qint64> writeDeadlineMs_{0}; // steady-clock milliseconds, once stopping
};

} // namespace history
