// The real program ended by the session (SIGTERM, SIGINT, SIGHUP) in each state a user may leave
// it in: a menu open, a window of the menus open, a message box over it, the update downloading,
// the mini player playing, the start-up not yet painted. Each ends with exit code 0, and its folder
// holds the program alone: the player page file removed, no half-downloaded program file, no
// script.

#include "ProgramRun.h"
#include "ServicesTest.h"
#include "core/Files.h"
#include "net/Services.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

namespace servicestest {
namespace {

enum class Reached { Shown, Downloading, Playing };

struct State {
    const char *name;
    const char *steps;   // what the program acts out (LYM_TEST_STEPS)
    const char *shown;   // the window log line that says the state is reached
    Reached reached = Reached::Shown;
    bool newVersion = false; // the note page offers version 1.3
};

class EndSignalTest : public ServicesTest {
protected:
    std::unique_ptr<ProgramRun> start(const State &state) {
        auto run = std::make_unique<ProgramRun>();
        // Left from an earlier run: the program removes its page file whenever it ends.
        EXPECT_TRUE(core::writeFile(run->file("岚影目录.htm"), "left over"));
        run->start(sim().port(), QString::fromUtf8(state.steps));
        EXPECT_TRUE(run->process.waitForStarted(10000));
        return run;
    }
    bool downloadStarted() const {
        for (const auto &request : requestsTo(net::kUpdateFileHost))
            if (request.method == "GET")
                return true;
        return false;
    }
};

TEST_F(EndSignalTest, EveryEndSignalEndsTheProgramCleanlyFromEveryState) {
    if (!LYM_DEMO_PROGRAM)
        GTEST_SKIP() << "the program of this build is not the demo build, which alone can be led into each state";
    const State states[] = {
        {"start-up, not yet painted", "", "shown MainWindow"},
        {"menu open", "更多", "shown QMenu"},
        {"about window", "关于软件", "shown AboutWindow"},
        {"feedback window", "我要留言", "shown FeedbackWindow"},
        {"announcement", "公告", "shown QMessageBox"},
        {"message box over the feedback window", "我要留言|提交", "shown QMessageBox"},
        {"update question from the notice thread", "", "shown QMessageBox", Reached::Shown, true},
        {"update downloading", "OK|更新", "shown UpdateWindow", Reached::Downloading, true},
#if LYM_WEB_ENGINE_IN_TESTS
        {"mini player playing", "超级列表框1", "shown MiniPlayerWindow", Reached::Playing},
#endif
    };
    const std::pair<const char *, int> endSignals[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const State &state : states) {
        for (const auto &[signalName, signal] : endSignals) {
            SCOPED_TRACE(std::string(state.name) + ", " + signalName);
            sim().resetForTest();
            if (state.newVersion) {
                servicesim::Scenario scenario;
                scenario.version = "1.3";
                sim().setScenario(scenario);
                // Slow enough that the download still runs when the signal comes.
                sim().setThrottle(net::kUpdateFileHost, 20'000);
            }
            const std::unique_ptr<ProgramRun> run = start(state);
            ASSERT_TRUE(eventually([&] { return run->logged(state.shown); }, 60000));
            if (state.reached == Reached::Downloading) {
                ASSERT_TRUE(eventually([&] { return downloadStarted(); }, 60000));
            }
            if (state.reached == Reached::Playing) {
                ASSERT_TRUE(eventually(
                    [&] { return core::readFile(run->file("岚影目录.htm")).value_or("left over") != "left over"; }, 60000));
            }

            ::kill(static_cast<pid_t>(run->process.processId()), signal);
            ASSERT_TRUE(run->process.waitForFinished(30000));
            EXPECT_EQ(run->process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(run->process.exitCode(), 0);
            EXPECT_EQ(QDir(run->folder).entryList(QDir::Files | QDir::Hidden), QStringList{"岚影迷"});
        }
    }
}

} // namespace
} // namespace servicestest
