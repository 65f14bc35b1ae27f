#pragma once
// The program's threads: the bounded pool of workers that does every background job, the calls
// handed to the GUI thread (a job's result, or a message box a job asks for), the job lanes whose
// newer request cancels the older one, and the shutdown that ends them. Needs no widgets.
//
// Workers are plain threads that never touch Qt's thread machinery, so Qt never adopts one behind
// the program's back. A job reads no control: its input is a snapshot taken on the GUI thread when
// it starts, and its result goes back to the GUI thread with postToGui() or JobToken::publish().

#include "net/Control.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace core {

// True on the thread that created the application object (the GUI thread).
bool isGuiThread();

// Runs `job` on the GUI thread and waits for it. On the GUI thread it runs at once. Answers false
// (without running it) once shutdown has begun, so a worker never waits on a GUI that is gone.
// For what a job must wait for: a message box or a modal window it asks for.
bool runOnGui(const std::function<void()> &job);

// Hands `call` to the GUI thread without waiting: it runs there from the event loop, in the
// order handed over. Dropped once shutdown has begun.
void postToGui(std::function<void()> call);

// Queues a background job on the pool. The pool has a few threads (a few more than cores: some
// jobs wait long on the network or on a message box) and keeps them for the program's life.
// Once shutdown has begun nothing starts.
void startWorker(std::function<void()> job);
// Jobs queued or running, and the calls they handed to the GUI thread not yet run: 0 once every
// job's result is on screen.
int runningWorkers();
// Threads the pool has (for tests: it stays bounded however many jobs come).
int poolThreads();

// True once the program has begun to end; long jobs check it and return early.
bool shuttingDown();
// Asks the program to end from whatever state it is in (an end signal came): from now on no new
// window opens, and message boxes answer at once as declined.
void requestEnd();
// True once the end was asked for or shutdown has begun.
bool endRequested();
// Begins the shutdown, on the GUI thread (so no call handed to it is running meanwhile): drops
// the jobs not yet started and the calls not yet handed over, cancels every lane's job (its
// transfers end at once), wakes every worker waiting on the GUI thread, gives running jobs up to
// `graceMs` to finish and then ends the pool's threads. Answers true when none is left running (a
// job stuck past the grace period is left to the process's end).
bool beginShutdown(int graceMs = 3000);
// For tests: lets a new program run start after a shutdown (or an end request) in the same process.
void resetShutdownForTesting();

class JobLane;

// What a lane's job is given: whether it was cancelled (a newer request of its lane, the lane's
// owner gone, or shutdown), and the way back to the GUI thread for its result. The transfers the
// job makes on its thread obey the cancellation: they end at once with their failure result.
class JobToken {
public:
    bool cancelled() const;
    // Runs `apply` on the GUI thread, unless the job was cancelled by then: a result is applied
    // only while its request is still the lane's latest, so `apply` may use the lane's owner.
    void publish(std::function<void()> apply) const;
    // The job's stop signal, for transfers made on other threads on its behalf.
    const net::StopSignal &stopSignal() const { return stop_; }

    struct Lane; // what a lane and its jobs share (Threads.cpp)

private:
    friend class JobLane;
    JobToken(std::shared_ptr<Lane> lane, std::uint64_t request, net::StopSignal stop)
        : lane_(std::move(lane)), request_(request), stop_(std::move(stop)) {}
    std::shared_ptr<Lane> lane_;
    std::uint64_t request_;
    net::StopSignal stop_;
};

// One kind of background job (the list fill, the thumbnail, the slide preview), owned by the GUI
// object that shows its results and used on the GUI thread only. Its jobs run one at a time on the
// pool: a new request cancels the running job (its transfers end at once, its result is never
// applied) and waits for it to return in place of any request that waited before, so a burst of
// requests does the newest work once and no thread waits meanwhile. Destroying the lane cancels
// its jobs.
class JobLane {
public:
    JobLane();
    ~JobLane();
    JobLane(const JobLane &) = delete;
    JobLane &operator=(const JobLane &) = delete;

    void start(std::function<void(const JobToken &)> job);
    // Cancels the running job and drops the waiting one, if any, and starts nothing.
    void cancel();

private:
    std::shared_ptr<JobToken::Lane> lane_;
};

} // namespace core
