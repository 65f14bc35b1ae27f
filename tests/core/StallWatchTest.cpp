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
        // Looks 1.2 s apart, logging waits of 1 s or more: a watch that took its own pause between
        // looks for waiting would log every look, while a free GUI thread held off for a whole
        // second is not to be expected even on a machine under full load.
        core::StallWatch watch(path, 1200ms, 1000ms);
        handleEventsFor(2500ms); // two looks at least
        EXPECT_TRUE(loggedWaits(path).empty());
        EXPECT_LT(watch.longestWait(), 1000ms);

        // The GUI thread busy elsewhere for longer than a pause and a threshold together: a look
        // falls into it and waits a second or more.
        std::this_thread::sleep_for(2500ms);
        QElapsedTimer deadline;
        deadline.start();
        while (loggedWaits(path).empty() && deadline.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const std::vector<long long> waits = loggedWaits(path);
        ASSERT_EQ(waits.size(), 1u);
        EXPECT_GE(waits[0], 1000);
        EXPECT_GE(watch.longestWait(), 1000ms);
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
