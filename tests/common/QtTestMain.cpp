// main() for test programs that use widgets: the offscreen platform unless a display is chosen,
// one QApplication for the whole run, and a watchdog that ends a hung run with a clear message.

#include "core/Startup.h"
#include "playback/Browser.h"
#include "ui/Controls.h"
#include "ui/ProgramLook.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    // The embedded browser, loaded later from its module, is set up as the program's entry sets it up.
    playback::prepareBrowserBeforeApplication();
    QApplication application(argc, argv);
    playback::restoreEnvironmentAfterApplication();
    ui::useProgramLook();
    // A main window a test starts reaches no outside service unless the test asks for it.
    core::setStartupServicesEnabled(false);

    static std::atomic<bool> finished{false};
    std::thread([] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!finished && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (!finished) {
            std::fprintf(stderr, "watchdog: the test run hung for 5 minutes\n");
            std::_Exit(3);
        }
    }).detach();
    const int result = RUN_ALL_TESTS();
    finished = true;
    return result;
}
