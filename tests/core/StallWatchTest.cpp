// The watch on the GUI thread's event loop: a blocked GUI thread shows up as one long wait in the
// log, a free one as none.

#include "core/StallWatch.h"
#include "core/Threads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

void handleEventsFor(std::chrono::milliseconds span) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < span.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The waits the log names, in milliseconds.
std::vector<long long> loggedWaits(const std::string &path) {
    std::ifstream log(path);
    std::vector<long long> waits;
    std::string word;
    long long waited = 0, when = 0;
    while (log >> word) {
        if (word == "wait" && log >> waited >> when)
            waits.push_back(waited);
        else if (word == "start")
            log >> when;
    }
    return waits;
}

TEST(StallWatch, LogsTheWaitOfABlockedGuiThreadAndNothingWhileItIsFree) {
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("stalls.log")).toStdString();
    {
        core::StallWatch watch(path, 20ms, 200ms);
        handleEventsFor(300ms);
        EXPECT_TRUE(loggedWaits(path).empty());
        EXPECT_LT(watch.longestWait(), 200ms);

        std::this_thread::sleep_for(500ms); // the GUI thread busy elsewhere
        handleEventsFor(200ms);
        const std::vector<long long> waits = loggedWaits(path);
        ASSERT_EQ(waits.size(), 1u);
        EXPECT_GE(waits[0], 450);
        EXPECT_GE(watch.longestWait(), 450ms);
    }
    // Once the watch ends its worker leaves too.
    QElapsedTimer timer;
    timer.start();
    while (core::runningWorkers() > 0 && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(core::runningWorkers(), 0);
}

TEST(StallWatch, WithoutALogFileDoesNothing) {
    core::StallWatch watch("");
    EXPECT_EQ(core::runningWorkers(), 0);
}

} // namespace
