// The restart and the update for real: a stand-in program in a directory of its own restarts
// itself through its script, or downloads a new program file from the simulator that its script
// puts in its place and starts, or puts back when the new one does not start.

#include "ServicesTest.h"
#include "UpdateSigning.h"
#include "core/Files.h"
#include "core/Scripts.h"
#include "net/Services.h"
#include "text/Gbk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace servicestest {
namespace {

using text::gbk;

class RealProcessTest : public ServicesTest {
protected:
    // Copies the stand-in into the run directory under `name` and starts it there.
    void start(const QString &name, const QString &mode, const std::vector<std::pair<QString, QString>> &extra = {}) {
        program = runDir.filePath(name);
        ASSERT_TRUE(QFile::copy(QStringLiteral(LYM_STANDIN_PATH), program));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LYM_STANDIN_MODE", mode);
        env.insert("LYM_STANDIN_PORT", QString::number(sim().port()));
        env.insert("LYM_STANDIN_LOG", logPath());
        for (const auto &[key, value] : extra)
            env.insert(key, value);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QDir::tempPath()); // not the run directory
        process.start(program, {});
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    // The simulator's update file for version 1.3: these bytes and their signed manifest.
    void serveUpdate(const std::string &bytes) {
        const std::string path = "/release/lanyingmi-1.3.exe";
        sim().setResponse(net::kUpdateFileHost, path, {200, {}, bytes, "application/octet-stream"});
        sim().setResponse(net::kUpdateFileHost, path + ".manifest",
                          {200, {}, servicesim::updateManifest("1.3", bytes), "text/plain"});
    }
    // Starts the stand-in as `name`, to update itself from version 1.2 to the simulator's 1.3.
    void startUpdate(const QString &name) {
        start(name, QStringLiteral("update"),
              {{"LYM_STANDIN_KEY", servicesim::updatePublicKeyHex().c_str()},
               {"LYM_STANDIN_ADDRESS", servicesim::updateFileAddressFor("1.3").c_str()}});
    }
    QString logPath() const { return logDir.filePath(QStringLiteral("log")); }
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        QFile file(logPath());
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    lines.push_back(line.toStdString());
        return lines;
    }
    bool logHas(const std::string &prefix, int count = 1) const {
        int found = 0;
        for (const std::string &line : logLines())
            found += line.rfind(prefix, 0) == 0;
        return found >= count;
    }
    QString runFile(const char *name) const { return runDir.filePath(QString::fromUtf8(name)); }

    // Run as the superuser, a test may start the program as nobody, who must reach these folders:
    // they are made in /tmp, open to every user, rather than in the test run's temporary folder,
    // whose parent folders may be private (a checkout in a folder of mode 0700).
    static QString folderTemplate() {
        return ::geteuid() == 0 ? QStringLiteral("/tmp/lanyingmi-test-XXXXXX")
                                : QDir::tempPath() + QStringLiteral("/lanyingmi-test-XXXXXX");
    }
    QTemporaryDir runDir{folderTemplate()};
    QTemporaryDir logDir{folderTemplate()};
    QString program;
    QProcess process;
};

TEST_F(RealProcessTest, RestartBringsTheMergedEpisodes) {
    servicesim::Scenario scenario;
    scenario.newlyAired = {{774, "新的一集", "s774"}, {775, "又一集", "s775"}};
    sim().setScenario(scenario);
    start(QStringLiteral("standin"), QStringLiteral("restart"), {{"LYM_STANDIN_DOCUMENTS", documents.path()}});

    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    // The new process starts after the script's pause and finds the merged rows; it has nothing
    // more to merge, so it does not restart again and ends by itself.
    ASSERT_TRUE(eventually([&] { return logHas("end"); }, 20000)) << testing::PrintToString(logLines());
    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 6u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[1], "rows 773");
    EXPECT_EQ(lines[2], "box 成功更新2集，点击确定完成更新");
    EXPECT_EQ(lines[3].substr(0, 6), "start ");
    EXPECT_EQ(lines[4], "rows 775");
    // The script's pause is in its text (the script tests); how soon after it a process starts is
    // the machine's business, so it is not timed here.
    EXPECT_EQ(core::readFile(documents.file("岚影迷_最新集数.txt")).value_or(""),
              gbk("774|新的一集|s774\r\n775|又一集|s775\r\n"));
    // The script removes itself once it has started the program, which may run to its end first.
    EXPECT_TRUE(eventually([&] { return !core::fileExists(runFile("Restart.sh")); }, 20000));
}

TEST_F(RealProcessTest, UpdateReplacesTheProgramKeepingItsRunBitAndStartsIt) {
    // The new program: a script that says it has started as the program does (it removes the
    // update's marker) and logs that it runs, padded to more than the probe's 1,000 bytes.
    const std::string newProgram = "#!/bin/sh\nrm -f \"$(dirname \"$0\")/" + std::string(core::kStartPendingFileName) +
                                   "\"\necho \"replaced $(basename \"$0\")\" >> \"$LYM_STANDIN_LOG\"\n" +
                                   std::string(1200, '#') + "\n";
    serveUpdate(newProgram);
    // A name with a blank and a quote: the script must still replace exactly this file.
    const QString name = QStringLiteral("岚影 stand'in");
    startUpdate(name);

    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit); // ended by the script
    ASSERT_TRUE(eventually([&] { return logHas("replaced"); }, 20000)) << testing::PrintToString(logLines());
    EXPECT_EQ(logLines().back(), "replaced 岚影 stand'in");
    EXPECT_FALSE(logHas("end"));

    EXPECT_EQ(core::readFile(program).value_or(""), newProgram);
    struct stat info {};
    ASSERT_EQ(::stat(program.toLocal8Bit().constData(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR);
    ASSERT_TRUE(eventually([&] { return !core::fileExists(runFile("update.sh")); }));
    EXPECT_FALSE(core::fileExists(runFile("岚影迷.exe.tmp")));
    // Nothing else is left in the run directory.
    EXPECT_EQ(QDir(runDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

TEST_F(RealProcessTest, NewProgramThatEndsAtOnceLeavesTheOldOneInPlaceAndRunning) {
    // A signed new program that ends before it has started: the update puts the old one back.
    serveUpdate("#!/bin/sh\nexit 3\n" + std::string(1200, '#') + "\n");
    const QString name = QStringLiteral("岚影 stand'in");
    startUpdate(name);
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit); // ended by the script

    // The old program is started again from its own file, and runs.
    ASSERT_TRUE(eventually([&] { return logHas("running"); }, 60000)) << testing::PrintToString(logLines());
    const std::string running = logLines().back();
    const pid_t pid = std::stoi(running.substr(running.find(' ') + 1));
    const std::shared_ptr<void> end(nullptr, [pid](void *) { ::kill(pid, SIGKILL); });
    EXPECT_TRUE(logHas("start", 2));
    EXPECT_EQ(::kill(pid, 0), 0);
    EXPECT_EQ(core::readFile(program), core::readFile(QStringLiteral(LYM_STANDIN_PATH)));
    struct stat info {};
    ASSERT_EQ(::stat(program.toLocal8Bit().constData(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR);
    // The script is done: neither the downloaded file, nor the kept copy, nor the marker is left.
    ASSERT_TRUE(eventually([&] { return !core::fileExists(runFile("update.sh")); }));
    EXPECT_EQ(QDir(runDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

TEST_F(RealProcessTest, ProgramItsUserMayNotChangeSaysSoInsteadOfDownloading) {
    // The program in a folder its user cannot write to, as a program installed under /usr. The
    // superuser writes anywhere, so a test run as root starts the program as nobody.
    const QString installed = runDir.filePath(QStringLiteral("installed"));
    ASSERT_TRUE(QDir().mkdir(installed));
    program = installed + QStringLiteral("/standin");
    ASSERT_TRUE(QFile::copy(QStringLiteral(LYM_STANDIN_PATH), program));
    ASSERT_EQ(::chmod(QFile::encodeName(installed).constData(), 0555), 0);
    // Back to writable whatever happens, so the temporary folder can go.
    const std::shared_ptr<void> restore(nullptr, [&](void *) { ::chmod(QFile::encodeName(installed).constData(), 0755); });
    for (const QTemporaryDir *dir : {&runDir, &logDir})
        ASSERT_EQ(::chmod(QFile::encodeName(dir->path()).constData(), dir == &logDir ? 0777 : 0755), 0);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LYM_STANDIN_MODE", "update");
    env.insert("LYM_STANDIN_PORT", QString::number(sim().port()));
    env.insert("LYM_STANDIN_LOG", logPath());
    env.insert("LYM_STANDIN_ADDRESS", QString::fromStdString(servicesim::updateFileAddressFor("1.3")));
    // A race detector's suppressions file may lie in a folder only this user may enter (a clone
    // in a private temporary folder): the program run as nobody reads a copy in the log folder.
    if (QString options = env.value("TSAN_OPTIONS"); options.contains("suppressions=")) {
        const QString file = options.section("suppressions=", 1).section(' ', 0, 0);
        const QString copy = logDir.filePath(QStringLiteral("tsan.supp"));
        ASSERT_TRUE(QFile::copy(file, copy));
        ASSERT_EQ(::chmod(QFile::encodeName(copy).constData(), 0644), 0);
        env.insert("TSAN_OPTIONS", options.replace(file, copy));
    }
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QDir::rootPath());
    if (::geteuid() == 0)
        process.start(QStringLiteral("setpriv"),
                      {"--reuid=65534", "--regid=65534", "--clear-groups", "--", program});
    else
        process.start(program, {});
    ASSERT_TRUE(process.waitForStarted(10000));
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    // The user is told in plain words and offered the manual download (answered OK here).
    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 4u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[1], "box 程序所在的文件夹不能写入，无法自动更新。是否手动下载？");
    EXPECT_EQ(lines[2], "browser " + servicesim::updateFileAddressFor("1.3"));
    EXPECT_EQ(lines[3].substr(0, 4), "end ");
    // Nothing was probed or downloaded, and the folder holds the program alone.
    EXPECT_TRUE(requestsTo(net::kUpdateFileHost).empty());
    EXPECT_EQ(QDir(installed).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("standin")});
}

TEST_F(RealProcessTest, CancellingTheUpdateEndsTheProgram) {
    start(QStringLiteral("standin"), QStringLiteral("cancel"));
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 3u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[1], "box 是否退出更新？");
    EXPECT_EQ(lines[2].substr(0, 4), "end ");
}

} // namespace
} // namespace servicestest
