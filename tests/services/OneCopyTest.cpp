// One copy of the program per user and program folder, tried with real processes: a second start
// at the same moment as the first, while the first is still painting, or once it runs, brings the
// first one's main window to the front and ends with exit code 0, having shown no window and
// touched no file; a copy killed outright leaves nothing behind that blocks the next start.

#include "ProgramRun.h"
#include "ServicesTest.h"
#include "net/Services.h"

#include <QDateTime>
#include <QDirIterator>

#include <csignal>

namespace servicestest {
namespace {

// Every file under `folder` with its size and time of last change.
QStringList filesWithTimes(const QString &folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        files << file.filePath() + QLatin1Char(' ') + QString::number(file.size()) + QLatin1Char(' ') +
                     QString::number(file.lastModified().toMSecsSinceEpoch());
    }
    files.sort();
    return files;
}

class OneCopyTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        if (!LYM_DEMO_PROGRAM)
            GTEST_SKIP() << "the program of this build is not the demo build, which alone logs its windows";
    }
    static void endWithSignal(ProgramRun &run) {
        ::kill(static_cast<pid_t>(run.process.processId()), SIGTERM);
        ASSERT_TRUE(run.process.waitForFinished(30000));
        EXPECT_EQ(run.process.exitCode(), 0);
    }
};

TEST_F(OneCopyTest, ASecondStartBringsTheFirstToTheFrontAndTouchesNothing) {
    enum class When { SameMoment, WhilePainting, OnceRunning };
    const std::pair<const char *, When> cases[] = {
        {"within the same 50 ms", When::SameMoment},
        {"while the first is still painting", When::WhilePainting},
        {"once the first runs", When::OnceRunning},
    };
    for (const auto &[name, when] : cases) {
        SCOPED_TRACE(name);
        sim().resetForTest();
        ProgramRun first;
        ProgramRun second(&first);
        first.start(sim().port());
        if (when != When::SameMoment) {
            ASSERT_TRUE(first.process.waitForStarted(10000));
        }
        // Shown comes before the first paint; the notice asks for its page only after it.
        if (when == When::WhilePainting) {
            ASSERT_TRUE(eventually([&] { return first.logged("shown MainWindow"); }, 60000));
        }
        if (when == When::OnceRunning) {
            ASSERT_TRUE(eventually([&] { return !requestsTo(net::kNoteHost).empty(); }, 60000));
            // The first start's own writes of the watch history are done.
            ASSERT_TRUE(eventually([&] { return first.logged("history written"); }, 60000));
        }
        const QStringList before = filesWithTimes(first.folder) + filesWithTimes(first.home);

        second.start(sim().port());
        ASSERT_TRUE(first.process.waitForStarted(10000));
        ASSERT_TRUE(second.process.waitForStarted(10000));
        // Started at the same moment, either may be the one that runs.
        ASSERT_TRUE(eventually([&] {
            return first.process.state() == QProcess::NotRunning || second.process.state() == QProcess::NotRunning;
        }, 60000));
        const bool firstRuns = first.process.state() == QProcess::Running;
        if (when != When::SameMoment) {
            EXPECT_TRUE(firstRuns);
        }
        ProgramRun &running = firstRuns ? first : second;
        ProgramRun &handedOver = firstRuns ? second : first;
        EXPECT_EQ(handedOver.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(handedOver.process.exitCode(), 0);
        EXPECT_TRUE(handedOver.logLines().isEmpty()) << "the start that handed over showed a window";
        ASSERT_TRUE(eventually([&] { return running.logged("came to front"); }, 60000));
        EXPECT_EQ(running.process.state(), QProcess::Running);
        if (when == When::OnceRunning) {
            EXPECT_EQ(filesWithTimes(first.folder) + filesWithTimes(first.home), before);
        }
        EXPECT_EQ(running.logLines().count("shown MainWindow"), 1);
        endWithSignal(running);
    }
}

TEST_F(OneCopyTest, ACopyKilledOutrightDoesNotBlockTheNextStart) {
    ProgramRun first;
    first.start(sim().port());
    ASSERT_TRUE(eventually([&] { return first.logged("shown MainWindow"); }, 60000));
    first.process.kill();
    ASSERT_TRUE(first.process.waitForFinished(30000));

    ProgramRun next(&first);
    next.start(sim().port());
    ASSERT_TRUE(eventually([&] { return next.logged("shown MainWindow"); }, 60000));
    EXPECT_EQ(next.process.state(), QProcess::Running);
    endWithSignal(next);
}

TEST_F(OneCopyTest, VersionAndHelpPrintAndEndWithoutAWindow) {
    for (const char *option : {"--version", "--help"}) {
        SCOPED_TRACE(option);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY"); // no display is needed for either
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(LYM_PROGRAM_PATH), {QString::fromLatin1(option)});
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0);
        const QString printed = QString::fromUtf8(process.readAllStandardOutput());
        if (std::string_view(option) == "--version")
            EXPECT_EQ(printed, QStringLiteral("岚影迷 1.2\n"));
        else
            EXPECT_TRUE(printed.contains(QStringLiteral("--version")) && printed.contains(QStringLiteral("--help")))
                << printed.toStdString();
    }
}

} // namespace
} // namespace servicestest
