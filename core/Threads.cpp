#include "core/Threads.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace core {
namespace {

// One mutex and condition variable for every call waiting on the GUI thread and for the workers:
// waits end when their call is done, when a worker ends or when shutdown begins.
std::mutex g_mutex;
std::condition_variable g_changed;
bool g_shuttingDown = false;
std::atomic<bool> g_endRequested{false};

// The GUI thread, recorded when the application object is made.
std::atomic<bool> g_guiKnown{false};
std::thread::id g_guiThread;

struct Worker {
    std::thread thread;
    bool finished = false; // under g_mutex
};
std::list<std::shared_ptr<Worker>> g_workers; // under g_mutex
int g_running = 0;           // under g_mutex

// Calls waiting for the GUI thread, handed over through this mailbox under g_mutex. Qt's event
// only says "look in the mailbox": it carries no data, so the hand-over of the caller's data is
// ordered by the program's own lock.
struct PendingCall {
    const std::function<void()> *job;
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
        (*call->job)();
        std::lock_guard lock(g_mutex);
        call->done = true;
        g_changed.notify_all();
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

void endWorkers(int graceMs);

// Runs inside the application object's constructor, on the GUI thread.
void onApplicationCreated() {
    // And this as the application object goes: no worker outlives it, and none is left joinable
    // for the process's end.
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

// Joins the workers that have finished. Called with g_mutex held; the threads it joins have
// already left every lock, so joining them takes no time.
void reapFinished() {
    for (auto it = g_workers.begin(); it != g_workers.end();) {
        if ((*it)->finished) {
            (*it)->thread.join();
            it = g_workers.erase(it);
        } else {
            ++it;
        }
    }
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
    auto call = std::make_shared<PendingCall>(PendingCall{&job});
    {
        std::lock_guard lock(g_mutex);
        Mailbox *mailbox = g_mailbox.load(std::memory_order_acquire);
        if (g_shuttingDown || !mailbox)
            return false;
        g_pending.push_back(call);
        // Posted under the lock, so the application object cannot go away in between.
        QCoreApplication::postEvent(mailbox, new QEvent(kMailboxEvent));
    }
    std::unique_lock lock(g_mutex);
    g_changed.wait(lock, [&] { return call->done || g_shuttingDown; });
    return call->done;
}

void startWorker(std::function<void()> job) {
    std::lock_guard lock(g_mutex);
    reapFinished();
    auto worker = g_workers.emplace_back(std::make_shared<Worker>());
    ++g_running;
    worker->thread = std::thread([worker, job = std::move(job)]() mutable {
        job();
        // Whatever the job holds is released before it counts as finished, so nothing of it
        // outlives a shutdown that waited for it.
        job = nullptr;
        std::lock_guard lock(g_mutex);
        worker->finished = true;
        --g_running;
        g_changed.notify_all();
    });
}

void JobLane::start(std::function<void()> job) {
    const std::uint64_t request = shared_->requests.next();
    startWorker([shared = shared_, request, job = std::move(job)] {
        std::lock_guard lock(shared->lock);
        if (shuttingDown() || !shared->requests.isLatest(request))
            return;
        job();
    });
}

int runningWorkers() {
    std::lock_guard lock(g_mutex);
    return g_running;
}

namespace {
// At the application object's end: as beginShutdown(), and a worker still stuck after the grace
// period is let go rather than left joinable.
void endWorkers(int graceMs) {
    beginShutdown(graceMs);
    std::lock_guard lock(g_mutex);
    for (const std::shared_ptr<Worker> &worker : g_workers)
        worker->thread.detach();
    g_workers.clear();
}
} // namespace

bool beginShutdown(int graceMs) {
    std::unique_lock lock(g_mutex);
    g_shuttingDown = true;
    // Their callers stop waiting now, and the jobs they point to may go with them.
    g_pending.clear();
    g_changed.notify_all();
    const bool allEnded =
        g_changed.wait_for(lock, std::chrono::milliseconds(graceMs), [] { return g_running == 0; });
    reapFinished();
    return allEnded;
}

void resetShutdownForTesting() {
    std::lock_guard lock(g_mutex);
    g_shuttingDown = false;
    g_endRequested.store(false);
}

bool waitPumping(double amount, int unit) {
    double unitMs = unit;
    switch (unit) {
    case 0:
        unitMs = 1;
        break;
    case 1:
        unitMs = 1000;
        break;
    case 2:
        unitMs = 60'000;
        break;
    case 3:
        unitMs = 3'600'000;
        break;
    }
    const double totalMs = amount * unitMs;
    // A negative or absurd wait returns at once rather than spinning or hanging.
    if (!(totalMs > 0) || totalMs > 24.0 * 3'600'000)
        return true;
    const auto ms = static_cast<int>(totalMs);
    if (!isGuiThread()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return true;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return true;
}

} // namespace core
