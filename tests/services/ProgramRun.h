#pragma once
// One run of the real program (the demo build) as a process: copied into a folder of its own, with a
// home of its own, its windows logged. A run may share another run's folder and home, as a second
// start of the same installed program by the same user does.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdint>

namespace servicestest {

struct ProgramRun {
    explicit ProgramRun(const ProgramRun *sharing = nullptr)
        : home(sharing ? sharing->home : ownHome.path()), folder(sharing ? sharing->folder : ownFolder.path()) {
        if (!sharing) {
            QDir(home).mkpath(QStringLiteral("Documents"));
            QFile::copy(QStringLiteral(LYM_PROGRAM_PATH), program());
        }
    }

    QString program() const { return QDir(folder).filePath(QStringLiteral("岚影迷")); }
    QString file(const char *name) const { return QDir(folder).filePath(QString::fromUtf8(name)); }
    QList<QByteArray> logLines() const {
        QFile log(logs.filePath(QStringLiteral("windows")));
        return log.open(QIODevice::ReadOnly) ? log.readAll().split('\n') : QList<QByteArray>();
    }
    bool logged(const char *line) const { return logLines().contains(QByteArray(line)); }

    // Starts the program with the services at the simulator's port, acting out `steps`.
    void start(std::uint16_t simulatorPort, const QString &steps = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", QDir(home).filePath(".config"));
        env.insert("XDG_DATA_HOME", QDir(home).filePath(".local/share"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        env.insert("LYM_DEMO_SIM_PORT", QString::number(simulatorPort));
        env.insert("LYM_TEST_LOG", logs.filePath(QStringLiteral("windows")));
        env.insert("LYM_TEST_STEPS", steps);
        // The program loads the web engine, whose sized deletes the address checker must let pass
        // (as for the tests of the web engine).
        if (env.contains("ASAN_OPTIONS"))
            env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":new_delete_type_mismatch=0");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program(), {});
    }

    QTemporaryDir ownHome, ownFolder, logs;
    const QString home, folder;
    QProcess process;
};

} // namespace servicestest
