// The program's threads: calls handed to the GUI thread, owned workers joined at shutdown, and job
// lanes that skip requests a newer one has replaced.

#include "core/Threads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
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

// A gate a worker waits at until the test opens it.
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

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

TEST(Threads, WorkersHandTheirCallsToTheGuiThread) {
    ASSERT_TRUE(core::isGuiThread());
    std::atomic<bool> ranOnGui{false}, workerWasGui{true};
    std::atomic<int> answer{0};
    core::startWorker([&] {
        workerWasGui = core::isGuiThread();
        core::runOnGui([&] { ranOnGui = core::isGuiThread(); });
        answer = core::readOnGui<int>([] { return 42; });
    });
    ASSERT_TRUE(waitUntil([] { return core::runningWorkers() == 0; }));
    EXPECT_FALSE(workerWasGui);
    EXPECT_TRUE(ranOnGui);
    EXPECT_EQ(answer, 42);
}

TEST(Threads, BurstOfRequestsRunsTheFirstAndTheNewestOnly) {
    core::JobLane lane;
    Gate gate;
    std::mutex ranMutex;
    std::vector<int> ran;
    std::atomic<bool> firstStarted{false};
    lane.start([&] {
        firstStarted = true;
        gate.wait();
        std::lock_guard lock(ranMutex);
        ran.push_back(0);
    });
    ASSERT_TRUE(waitUntil([&] { return firstStarted.load(); }));
    // Nine more requests while the first holds the lane: only the newest is still wanted.
    for (int i = 1; i <= 9; ++i)
        lane.start([&, i] {
            std::lock_guard lock(ranMutex);
            ran.push_back(i);
        });
    gate.open();
    ASSERT_TRUE(waitUntil([] { return core::runningWorkers() == 0; }));
    EXPECT_EQ(ran, (std::vector<int>{0, 9}));
}

TEST(Threads, ShutdownWakesWaitingWorkersAndJoinsThem) {
    Gate gate;
    std::atomic<int> answered{-1};
    // This worker asks the GUI thread for something while the GUI thread never looks: only the
    // shutdown can end its wait.
    core::startWorker([&] {
        gate.wait();
        answered = core::runOnGui([] {}) ? 1 : 0;
    });
    gate.open();
    EXPECT_TRUE(core::beginShutdown(5000));
    EXPECT_EQ(core::runningWorkers(), 0);
    EXPECT_EQ(answered, 0);
    EXPECT_TRUE(core::shuttingDown());
    // After the shutdown, lanes start nothing and calls are refused.
    std::atomic<bool> ran{false};
    core::JobLane lane;
    lane.start([&] { ran = true; });
    EXPECT_TRUE(core::beginShutdown(5000));
    EXPECT_FALSE(ran);
    core::resetShutdownForTesting();
}

TEST(Threads, WaitPumpingHandlesEventsOnTheGuiThread) {
    bool handled = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { handled = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(core::waitPumping(20));
    EXPECT_TRUE(handled);
    // Nonsense waits return at once.
    EXPECT_TRUE(core::waitPumping(-1));
    EXPECT_TRUE(core::waitPumping(1e12, 3));
}

} // namespace
