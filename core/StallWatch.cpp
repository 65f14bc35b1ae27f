/*
 * Measures how long an empty call waits to run on the GUI thread: the constructor opens the log
 * and starts a worker that repeats runOnGui every period, logs waits of reportFrom or more, and
 * records the longest in Shared. The destructor sets stop and wakes the worker; the worker holds
 * its own reference to Shared, so that state lasts until the worker leaves and closes the log.
 */
#include "core/StallWatch.h"

#include "core/Threads.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace core {
namespace {

// Wall-clock time serves only the log's timestamps; waits are measured on steady_clock so that a
// clock change cannot bend them.
long long wallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

struct StallWatch::Shared {
    std::mutex mutex;
    std::condition_variable stopped;
    bool stop = false;
    std::chrono::milliseconds longest{0};
};

StallWatch::StallWatch(const std::string &logPath, std::chrono::milliseconds period, std::chrono::milliseconds reportFrom)
    : shared_(std::make_shared<Shared>()) {
    if (logPath.empty())
        return;
    std::FILE *log = std::fopen(logPath.c_str(), "a");
    // Without a log no worker starts and longestWait stays zero.
    if (!log)
        return;
    std::fprintf(log, "start %lld\n", wallClockMs());
    std::fflush(log);
    startWorker([shared = shared_, log, period, reportFrom] {
        for (;;) {
            const auto posted = std::chrono::steady_clock::now();
            // Answers false once the program has begun to end.
            if (!runOnGui([] {}))
                break;
            const auto waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - posted);
            if (waited >= reportFrom) {
                std::fprintf(log, "wait %lld %lld\n", static_cast<long long>(waited.count()), wallClockMs());
                std::fflush(log);
            }
            std::unique_lock lock(shared->mutex);
            if (waited > shared->longest)
                shared->longest = waited;
            // True once stop is set; the destructor's notify ends the period early.
            if (shared->stopped.wait_for(lock, period, [&] { return shared->stop; }) || shuttingDown())
                break;
        }
        std::fclose(log);
    });
}

StallWatch::~StallWatch() {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
    shared_->stopped.notify_all();
}

std::chrono::milliseconds StallWatch::longestWait() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->longest;
}

} // namespace core
