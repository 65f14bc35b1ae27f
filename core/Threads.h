#pragma once
// The program's threads: calls handed to the GUI thread, the owned worker threads that do every
// background job, and the shutdown that ends them. Needs no widgets.
//
// Workers are plain threads that never touch Qt's thread machinery, so Qt never adopts one behind
// the program's back; everything a worker does to a control goes through runOnGui().

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace core {

// True on the thread that created the application object (the GUI thread).
bool isGuiThread();

// Runs `job` on the GUI thread and waits for it. On the GUI thread it runs at once. Answers false
// (without running it) once shutdown has begun, so a worker never waits on a GUI that is gone.
bool runOnGui(const std::function<void()> &job);

// Runs `job` on the GUI thread and answers its result, or `fallback` once shutdown has begun.
template <typename T, typename F> T readOnGui(F &&job, T fallback = T{}) {
    T result = std::move(fallback);
    runOnGui([&] { result = job(); });
    return result;
}

// Starts a background job on a worker thread of its own. The thread is kept and joined when it
// has finished (at the next start) or at shutdown.
void startWorker(std::function<void()> job);
// Workers started and not yet finished.
int runningWorkers();

// True once the program has begun to end; long jobs check it and return early.
bool shuttingDown();
// Asks the program to end from whatever state it is in (an end signal came): from now on no new
// window opens, and message boxes answer at once as declined.
void requestEnd();
// True once the end was asked for or shutdown has begun.
bool endRequested();
// Begins the shutdown, on the GUI thread (so no call handed to it is running meanwhile): wakes
// every worker waiting on the GUI thread, gives running workers up to `graceMs` to finish, and
// joins every worker that has finished. Answers true when none is left running (a worker stuck
// past the grace period is left to the process's end).
bool beginShutdown(int graceMs = 3000);
// For tests: lets a new program run start after a shutdown (or an end request) in the same process.
void resetShutdownForTesting();

// Waits `amount` units while window messages go on being handled, then answers true. Unit 0 (or
// none): milliseconds; 1 seconds; 2 minutes; 3 hours; any other value is a number of
// milliseconds per unit. Off the GUI thread it simply sleeps.
bool waitPumping(double amount, int unit = 0);

// Numbers the requests for one kind of background job (a list fill, a thumbnail, a preview). A
// job that gets its turn after a newer request has replaced its input returns at once, so a
// burst of requests does the newest work once.
class RequestSerial {
public:
    // A new request: answers its number, which makes every earlier one stale.
    std::uint64_t next() { return latest_.fetch_add(1, std::memory_order_acq_rel) + 1; }
    bool isLatest(std::uint64_t request) const { return latest_.load(std::memory_order_acquire) == request; }

private:
    std::atomic<std::uint64_t> latest_{0};
};

// One kind of background job (the list fill, the thumbnail, the slide preview). Its jobs run on
// workers one at a time, each holding the lane's lock for its whole run; a job that gets the lock
// after a newer job of the lane was started returns at once, so the newest request is done in
// full and a burst of older ones costs nothing. The lane's lock outlives the lane while a job
// still runs.
class JobLane {
public:
    JobLane() : shared_(std::make_shared<Shared>()) {}
    void start(std::function<void()> job);

private:
    struct Shared {
        std::mutex lock;
        RequestSerial requests;
    };
    std::shared_ptr<Shared> shared_;
};

} // namespace core
