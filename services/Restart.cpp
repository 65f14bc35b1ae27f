#include "services/Restart.h"

#include "core/Files.h"
#include "core/Places.h"
#include "core/Scripts.h"
#include "core/Threads.h"
#include "services/Process.h"
#include "text/Gbk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifdef _WIN32
#include <windows.h>
#endif

namespace services {
namespace {

// The restart script's text for the program file `name` (UTF-8) of the run directory `directory`.
std::string restartScript(const QString &directory, const QString &name, int delay) {
#ifdef _WIN32
    // The batch names the program by its short (8.3) name when it has one.
    const std::wstring full = QDir(directory).filePath(name).toStdWString();
    std::wstring shortPath(MAX_PATH, L'\0');
    const DWORD length = GetShortPathNameW(full.c_str(), shortPath.data(), MAX_PATH);
    QString shortName = length > 0 && length < MAX_PATH
                            ? QFileInfo(QString::fromStdWString(shortPath.substr(0, length))).fileName().trimmed()
                            : QString();
    if (shortName.isEmpty())
        shortName = name;
    return core::restartBatchText(shortName, delay);
#else
    (void)directory;
    return core::restartShellText(name, delay);
#endif
}

} // namespace

bool restartProgram(int seconds) {
    const int delay = seconds > 0 ? seconds : 2;
    QString directory;
    bool written = false;
    // Files are handled on the GUI thread, like every other file of the program.
    core::runOnGui([&] {
        directory = core::runDirectory();
        const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        if (!QFileInfo::exists(QDir(directory).filePath(name)))
            return;
        const std::string script = restartScript(directory, name, delay);
        written = !script.empty() &&
                  core::writeFile(core::fileIn(directory, QString::fromUtf8(core::kRestartScriptName)), script);
    });
    if (!written || !runScript(directory, core::kRestartScriptName))
        return false;
    endProcess();
    return true;
}

} // namespace services
