// The program's threads: the bounded pool, calls handed to the GUI thread, job lanes whose newer
// request cancels the older one, and the shutdown.

#include "core/Threads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Handles events until `condition` holds (or 10 s pass).
bool waitUntil(const std::function<bool()> &condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// A gate workers wait at until the test opens it.
class Gate {
public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }
    // For a lane's job: until the gate opens or the job is cancelled; answers whether it opened.
    bool waitUnlessCancelled(const core::JobToken &job) {
        std::unique_lock lock(mutex_);
        while (!open_ && !job.cancelled())
            changed_.wait_for(lock, std::chrono::milliseconds(5));
        return open_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

TEST(Threads, WorkersHandTheirResultsToTheGuiThread) {
    ASSERT_TRUE(core::isGuiThread());
    std::atomic<bool> ranOnGui{false}, workerWasGui{true};
    bool postedOnGui = false;
    core::startWorker([&] {
        workerWasGui = core::isGuiThread();
        core::runOnGui([&] { ranOnGui = core::isGuiThread(); });
        core::postToGui([&] { postedOnGui = core::isGuiThread(); });
    });
    // A handed-over call counts as work until it has run.
    ASSERT_TRUE(waitUntil([] { return core::runningWorkers() == 0; }));
    EXPECT_FALSE(workerWasGui);
    EXPECT_TRUE(ranOnGui);
    EXPECT_TRUE(postedOnGui);
}

TEST(Threads, ThePoolStaysBoundedHoweverManyJobsCome) {
    Gate gate;
    std::atomic<int> ended{0};
    constexpr int kJobs = 40;
    for (int i = 0; i < kJobs; ++i)
        core::startWorker([&] {
            gate.wait();
            ++ended;
        });
    const int bound = static_cast<int>(std::max(2u, std::thread::hardware_concurrency())) + 4;
    EXPECT_LE(core::poolThreads(), bound);
    EXPECT_GE(core::poolThreads(), 1);
    gate.open();
    ASSERT_TRUE(waitUntil([] { return core::runningWorkers() == 0; }));
    EXPECT_EQ(ended, kJobs);
    EXPECT_LE(core::poolThreads(), bound);
}

TEST(Threads, ANewerRequestCancelsTheOlderAndOnlyTheNewestResultIsApplied) {
    core::JobLane lane;
    Gate gate;
    std::atomic<bool> firstStarted{false}, firstCancelled{false};
    std::mutex ranMutex;
    std::vector<int> ran;
    std::vector<int> applied; // GUI thread only
    lane.start([&](const core::JobToken &job) {
        firstStarted = true;
        firstCancelled = !gate.waitUnlessCancelled(job);
        job.publish([&] { applied.push_back(0); });
    });
    ASSERT_TRUE(waitUntil([&] { return firstStarted.load(); }));
    // Nine more requests while the first runs: the first is cancelled (it never sees its gate
    // open). A request that finds the lane idle (the first has already returned) starts at once, so
    // some of the nine may run; the newest always does, and only its result is applied.
    for (int i = 1; i <= 9; ++i)
        lane.start([&, i](const core::JobToken &job) {
            {
                std::lock_guard lock(ranMutex);
                ran.push_back(i);
            }
            job.publish([&, i] { applied.push_back(i); });
        });
    ASSERT_TRUE(waitUntil([] { return core::runningWorkers() == 0; }));
    EXPECT_TRUE(firstCancelled);
    ASSERT_FALSE(ran.empty());
    EXPECT_EQ(ran.back(), 9);
    EXPECT_TRUE(std::is_sorted(ran.begin(), ran.end()));
    EXPECT_EQ(applied, std::vector<int>{9});
}

TEST(Threads, AResultOnItsWayIsDroppedWhenANewerRequestCame) {
    core::JobLane lane;
    Gate published;
    std::vector<int> applied;
    lane.start([&](const core::JobToken &job) {
        job.publish([&] { applied.push_back(1); });
        published.open();
    });
    // The result is handed over but not yet run (this thread handles no event meanwhile).
    published.wait();
    lane.start([&](const core::JobToken &) {});
    ASSERT_TRUE(waitUntil([] { return core::runningWorkers() == 0; }));
    EXPECT_TRUE(applied.empty());

    // The same for a lane that is cancelled, or goes, while its job runs.
    Gate started;
    std::atomic<bool> cancelledSeen{false};
    {
        core::JobLane going;
        going.start([&](const core::JobToken &job) {
            started.open();
            cancelledSeen = !Gate().waitUnlessCancelled(job);
            job.publish([&] { applied.push_back(2); });
        });
        started.wait();
    }
    ASSERT_TRUE(waitUntil([] { return core::runningWorkers() == 0; }));
    EXPECT_TRUE(cancelledSeen);
    EXPECT_TRUE(applied.empty());
}

TEST(Threads, ShutdownCancelsJobsWakesWaitingWorkersAndEndsThePool) {
    Gate gate;
    std::atomic<int> answered{-1};
    // This worker asks the GUI thread for something while the GUI thread never looks: only the
    // shutdown can end its wait.
    core::startWorker([&] {
        gate.wait();
        answered = core::runOnGui([] {}) ? 1 : 0;
    });
    // A lane's job that runs until it is cancelled.
    core::JobLane lane;
    std::atomic<bool> laneStarted{false}, laneCancelled{false};
    lane.start([&](const core::JobToken &job) {
        laneStarted = true;
        laneCancelled = !Gate().waitUnlessCancelled(job);
    });
    ASSERT_TRUE(waitUntil([&] { return laneStarted.load(); }));
    gate.open();
    EXPECT_TRUE(core::beginShutdown(5000));
    EXPECT_EQ(core::runningWorkers(), 0);
    EXPECT_EQ(core::poolThreads(), 0);
    EXPECT_EQ(answered, 0);
    EXPECT_TRUE(laneCancelled);
    EXPECT_TRUE(core::shuttingDown());
    // After the shutdown, nothing starts and calls are refused.
    std::atomic<bool> ran{false};
    lane.start([&](const core::JobToken &) { ran = true; });
    core::startWorker([&] { ran = true; });
    EXPECT_EQ(core::runningWorkers(), 0);
    EXPECT_TRUE(core::beginShutdown(5000));
    EXPECT_FALSE(ran);
    core::resetShutdownForTesting();
}

} // namespace
