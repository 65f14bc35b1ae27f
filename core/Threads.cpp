#include "core/Threads.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace core {

// A lane as its jobs see it. `latest` changes on the GUI thread only (a start, a cancel, the
// lane's end), where results are applied too, so the check before applying one is exact.
struct JobToken::Lane {
    std::atomic<std::uint64_t> latest{0};
    std::mutex mutex;
    net::StopSignal current;          // the latest job's, under mutex
    std::uint64_t running = 0;        // the request whose job is on the pool, 0 for none; under mutex
    std::function<void()> pending;    // the job that runs after it, under mutex
    std::uint64_t pendingRequest = 0; // under mutex

    void stopCurrent() {
        net::StopSignal stop;
        {
            std::lock_guard lock(mutex);
            stop = current;
        }
        stop.stop();
    }
    // The job of `request` has left the pool (run or dropped). The waiting one, if any, is
    // started from the GUI thread, where requests are made: a burst of requests handled there in
    // one go starts only its newest.
    void finished(std::uint64_t request, const std::shared_ptr<Lane> &self) {
        {
            std::lock_guard lock(mutex);
            if (running != request)
                return;
            running = 0;
            if (!pending)
                return;
        }
        postToGui([self] { self->startPending(); });
    }
    void startPending() {
        std::function<void()> next;
        {
            std::lock_guard lock(mutex);
            if (running != 0 || !pending)
                return;
            running = pendingRequest;
            next = std::exchange(pending, nullptr);
        }
        startWorker(std::move(next));
    }
};

namespace {

// Tells the lane when the last copy of its job goes, whether it ran or was dropped.
class LaneTurn {
public:
    LaneTurn(std::shared_ptr<JobToken::Lane> lane, std::uint64_t request) : lane_(std::move(lane)), request_(request) {}
    ~LaneTurn() { lane_->finished(request_, lane_); }
    LaneTurn(const LaneTurn &) = delete;
    LaneTurn &operator=(const LaneTurn &) = delete;

private:
    std::shared_ptr<JobToken::Lane> lane_;
    std::uint64_t request_;
};

} // namespace

namespace {

// One mutex for the pool, the calls handed to the GUI thread and the shutdown.
std::mutex g_mutex;
std::condition_variable g_changed;   // a call done, a job ended, shutdown begun
std::condition_variable g_workReady; // a job queued, or the pool's threads are to end
bool g_shuttingDown = false;
std::atomic<bool> g_endRequested{false};

// The GUI thread, recorded when the application object is made.
std::atomic<bool> g_guiKnown{false};
std::thread::id g_guiThread;

// The pool, under g_mutex.
std::deque<std::function<void()>> g_queue;
std::vector<std::thread> g_threads;
int g_idle = 0;            // threads waiting for a job
bool g_poolEnding = false; // idle threads leave
int g_jobs = 0;            // queued or running
int g_posted = 0;          // calls handed to the GUI thread without a waiter, not yet run
std::list<std::weak_ptr<JobToken::Lane>> g_lanes;

// A few threads more than cores: some jobs wait long (on the network, or on a message box the
// user has not answered), and the cutting of preview sheets should still find every core.
std::size_t maxPoolThreads() { return std::max(2u, std::thread::hardware_concurrency()) + 4; }

// Calls for the GUI thread, handed over through this mailbox under g_mutex. Qt's event only says
// "look in the mailbox": it carries no data, so the hand-over of the caller's data is ordered by
// the program's own lock. A call is either waited for (`job`, `done`) or handed over (`owned`).
struct PendingCall {
    const std::function<void()> *job = nullptr;
    std::function<void()> owned;
    bool done = false;
};
std::deque<std::shared_ptr<PendingCall>> g_pending;

void runPendingCalls() {
    for (;;) {
        std::shared_ptr<PendingCall> call;
        {
            std::lock_guard lock(g_mutex);
            if (g_pending.empty())
                return;
            call = std::move(g_pending.front());
            g_pending.pop_front();
        }
        if (call->job) {
            (*call->job)();
            std::lock_guard lock(g_mutex);
            call->done = true;
            g_changed.notify_all();
        } else {
            // Counted as run as it begins: it may open a message box, whose wait is nobody's job.
            {
                std::lock_guard lock(g_mutex);
                --g_posted;
                g_changed.notify_all();
            }
            call->owned();
        }
    }
}

const QEvent::Type kMailboxEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Lives on the GUI thread for as long as the application object does.
class Mailbox : public QObject {
public:
    using QObject::QObject;
    bool event(QEvent *event) override {
        // A worker made the event under g_mutex: taking the lock orders that before this read
        // and before Qt frees the event, which Qt's own queue does for Qt but not for the race
        // detector.
        { std::lock_guard lock(g_mutex); }
        if (event->type() != kMailboxEvent)
            return QObject::event(event);
        runPendingCalls();
        return true;
    }
};
std::atomic<Mailbox *> g_mailbox{nullptr};

// Queues a call for the mailbox; false when there is no GUI thread to run it. Under g_mutex.
bool handOver(std::shared_ptr<PendingCall> call) {
    Mailbox *mailbox = g_mailbox.load(std::memory_order_acquire);
    if (g_shuttingDown || !mailbox)
        return false;
    g_pending.push_back(std::move(call));
    // Posted under the lock, so the application object cannot go away in between.
    QCoreApplication::postEvent(mailbox, new QEvent(kMailboxEvent));
    return true;
}

void endWorkers(int graceMs);

// Runs inside the application object's constructor, on the GUI thread.
void onApplicationCreated() {
    // And this as the application object goes: no job outlives it, and no thread is left
    // joinable for the process's end.
    qAddPostRoutine([] { endWorkers(3000); });
    g_guiThread = std::this_thread::get_id();
    g_guiKnown.store(true, std::memory_order_release);
    auto *mailbox = new Mailbox(QCoreApplication::instance());
    g_mailbox.store(mailbox, std::memory_order_release);
    QObject::connect(mailbox, &QObject::destroyed, [mailbox] {
        Mailbox *expected = mailbox;
        g_mailbox.compare_exchange_strong(expected, nullptr);
    });
}

void poolThread() {
    std::unique_lock lock(g_mutex);
    for (;;) {
        ++g_idle;
        g_workReady.wait(lock, [] { return !g_queue.empty() || g_poolEnding; });
        --g_idle;
        if (g_queue.empty())
            return;
        std::function<void()> job = std::move(g_queue.front());
        g_queue.pop_front();
        lock.unlock();
        job();
        // Whatever the job holds is released before it counts as ended, so nothing of it
        // outlives a shutdown that waited for it.
        job = nullptr;
        lock.lock();
        --g_jobs;
        g_changed.notify_all();
    }
}

// Ends the pool's threads once no job runs: joins them all. Called with the lock held, which it
// leaves while it joins.
void joinPool(std::unique_lock<std::mutex> &lock) {
    g_poolEnding = true;
    g_workReady.notify_all();
    std::vector<std::thread> threads = std::move(g_threads);
    g_threads.clear();
    lock.unlock();
    for (std::thread &thread : threads)
        thread.join();
    lock.lock();
    g_poolEnding = false;
}

} // namespace
} // namespace core

static void recordGuiThread() { core::onApplicationCreated(); }
Q_COREAPP_STARTUP_FUNCTION(recordGuiThread)

namespace core {

bool isGuiThread() {
    return g_guiKnown.load(std::memory_order_acquire) && std::this_thread::get_id() == g_guiThread;
}

bool shuttingDown() {
    std::lock_guard lock(g_mutex);
    return g_shuttingDown;
}

void requestEnd() { g_endRequested.store(true); }

bool endRequested() { return g_endRequested.load() || shuttingDown(); }

bool runOnGui(const std::function<void()> &job) {
    if (isGuiThread()) {
        job();
        return true;
    }
    auto call = std::make_shared<PendingCall>();
    call->job = &job;
    std::unique_lock lock(g_mutex);
    if (!handOver(call))
        return false;
    g_changed.wait(lock, [&] { return call->done || g_shuttingDown; });
    return call->done;
}

void postToGui(std::function<void()> call) {
    auto pending = std::make_shared<PendingCall>();
    pending->owned = std::move(call);
    std::unique_lock lock(g_mutex);
    if (handOver(pending)) {
        ++g_posted;
        return;
    }
    lock.unlock();
    // Dropped: what it holds goes outside the lock.
}

void startWorker(std::function<void()> job) {
    std::function<void()> dropped; // goes after the lock
    std::lock_guard lock(g_mutex);
    if (g_shuttingDown) {
        dropped = std::move(job);
        return;
    }
    g_queue.push_back(std::move(job));
    ++g_jobs;
    if (g_queue.size() > static_cast<std::size_t>(g_idle) && g_threads.size() < maxPoolThreads())
        g_threads.emplace_back(poolThread);
    else
        g_workReady.notify_one();
}

int runningWorkers() {
    std::lock_guard lock(g_mutex);
    return g_jobs + g_posted;
}

int poolThreads() {
    std::lock_guard lock(g_mutex);
    return static_cast<int>(g_threads.size());
}

bool JobToken::cancelled() const {
    return lane_->latest.load(std::memory_order_acquire) != request_ || stop_.stopped() || shuttingDown();
}

void JobToken::publish(std::function<void()> apply) const {
    if (cancelled())
        return;
    postToGui([lane = lane_, request = request_, apply = std::move(apply)] {
        if (lane->latest.load(std::memory_order_acquire) == request)
            apply();
    });
}

JobLane::JobLane() : lane_(std::make_shared<JobToken::Lane>()) {
    std::lock_guard lock(g_mutex);
    std::erase_if(g_lanes, [](const std::weak_ptr<JobToken::Lane> &lane) { return lane.expired(); });
    g_lanes.push_back(lane_);
}

JobLane::~JobLane() { cancel(); }

void JobLane::cancel() {
    lane_->latest.fetch_add(1, std::memory_order_acq_rel);
    std::function<void()> dropped;
    {
        std::lock_guard lock(lane_->mutex);
        dropped = std::exchange(lane_->pending, nullptr);
    }
    lane_->stopCurrent();
}

void JobLane::start(std::function<void(const JobToken &)> job) {
    const std::uint64_t request = lane_->latest.fetch_add(1, std::memory_order_acq_rel) + 1;
    const net::StopSignal stop;
    std::function<void()> run = [token = JobToken(lane_, request, stop), job = std::move(job),
                                 turn = std::make_shared<LaneTurn>(lane_, request)] {
        if (token.cancelled())
            return;
        const net::StopSignal::Scope scope(token.stopSignal());
        job(token);
    };
    net::StopSignal previous;
    std::function<void()> replaced;
    bool startNow = false;
    {
        std::lock_guard lock(lane_->mutex);
        previous = std::exchange(lane_->current, stop);
        if (lane_->running != 0) {
            // It waits for the running job, which is cancelled now and returns soon, in place of
            // any request that waited before it.
            replaced = std::exchange(lane_->pending, std::move(run));
            lane_->pendingRequest = request;
        } else {
            replaced = std::exchange(lane_->pending, nullptr);
            lane_->running = request;
            startNow = true;
        }
    }
    previous.stop();
    if (startNow)
        startWorker(std::move(run));
}

namespace {
// At the application object's end: as beginShutdown(), and a thread still stuck after the grace
// period is let go rather than left joinable.
void endWorkers(int graceMs) {
    beginShutdown(graceMs);
    std::lock_guard lock(g_mutex);
    for (std::thread &thread : g_threads)
        thread.detach();
    g_threads.clear();
}
} // namespace

bool beginShutdown(int graceMs) {
    std::deque<std::function<void()>> notStarted;
    std::deque<std::shared_ptr<PendingCall>> notRun;
    std::vector<std::shared_ptr<JobToken::Lane>> lanes;
    std::unique_lock lock(g_mutex);
    g_shuttingDown = true;
    notStarted.swap(g_queue);
    g_jobs -= static_cast<int>(notStarted.size());
    // Their callers stop waiting now, and the jobs they point to may go with them.
    notRun.swap(g_pending);
    for (const std::shared_ptr<PendingCall> &call : notRun)
        g_posted -= call->job ? 0 : 1;
    for (const std::weak_ptr<JobToken::Lane> &lane : g_lanes)
        if (std::shared_ptr<JobToken::Lane> alive = lane.lock())
            lanes.push_back(std::move(alive));
    g_changed.notify_all();
    lock.unlock();
    // What they hold goes outside the lock; the lanes' running jobs end their transfers.
    notStarted.clear();
    notRun.clear();
    for (const std::shared_ptr<JobToken::Lane> &lane : lanes)
        lane->stopCurrent();
    lanes.clear();
    lock.lock();
    const bool allEnded =
        g_changed.wait_for(lock, std::chrono::milliseconds(graceMs), [] { return g_jobs == 0; });
    if (allEnded) {
        joinPool(lock);
    } else {
        // The idle threads leave; the stuck ones are let go at the application object's end.
        g_poolEnding = true;
        g_workReady.notify_all();
    }
    return allEnded;
}

void resetShutdownForTesting() {
    std::lock_guard lock(g_mutex);
    g_shuttingDown = false;
    g_poolEnding = false;
    g_endRequested.store(false);
}

} // namespace core
