// A deliberate race, for the race detector's own test: one worker hands a job to the GUI thread
// that writes an unguarded counter, while another worker writes the same counter. The detector,
// with the project's suppressions, must report it; a suppression that hid races in jobs handed to
// the GUI thread would make this run pass silently.

#include "core/Threads.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <cstdio>

namespace {
int g_counter = 0; // deliberately unguarded
std::atomic<int> g_done{0};
std::atomic<bool> g_handingOver{true}; // read relaxed: orders nothing for the detector
} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    core::startWorker([] {
        for (int i = 0; i < 100; ++i)
            core::runOnGui([] { ++g_counter; });
        g_handingOver.store(false, std::memory_order_relaxed);
        ++g_done;
    });
    // Writes for as long as the jobs above run, so the two overlap whatever the timing.
    core::startWorker([] {
        while (g_handingOver.load(std::memory_order_relaxed))
            ++g_counter;
        ++g_done;
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [] {
        if (g_done == 2)
            QCoreApplication::quit();
    });
    poll.start(5);
    application.exec();
    std::printf("counter %d\n", g_counter);
    return 0;
}
