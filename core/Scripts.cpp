/*
 * Writes the scripts that restart or replace the program and starts them detached, as batch text
 * on Windows and /bin/sh text elsewhere. Each script names the program through batchName or
 * shellWord, and the empty text comes back when the name cannot be quoted. The update scripts end
 * the running program, keep a copy of it, create the start-pending marker, move the downloaded
 * file into place and start it. reportStarted deletes the marker; a marker still present after the
 * wait brings the kept copy back.
 */
#include "core/Scripts.h"

#include "core/Files.h"
#include "core/Places.h"
#include "text/Gbk.h"

#include <QFile>

#include <cctype>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <QString>
#else
#include <fcntl.h>
#include <spawn.h>
extern char **environ;
#endif

namespace core {
namespace {

bool hasControl(std::string_view name) {
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return true;
    }
    return false;
}

// A file name as a batch file names it: bare when plain, in double quotes when the interpreter
// would read more into it; nothing when no quoting makes it safe.
std::optional<std::string> batchName(std::string_view name, bool *quoted = nullptr) {
    if (name.empty() || hasControl(name) || name.find_first_of("\"%?") != std::string_view::npos)
        return std::nullopt;
    const bool special = name.find_first_of(" &|<>^(),;=!'`+[]{}~@") != std::string_view::npos;
    if (quoted)
        *quoted = special;
    // "my app.exe" has a space, so it comes back as "\"my app.exe\"" with *quoted set; "app.exe"
    // comes back bare.
    return special ? "\"" + std::string(name) + "\"" : std::string(name);
}

// A path as a /bin/sh word: bare when made of letters, digits, ".", "_", "-", "/" and bytes of
// 0x80 and above, else in single quotes.
std::optional<std::string> shellWord(std::string_view name) {
    if (name.empty() || hasControl(name))
        return std::nullopt;
    bool plain = true;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Any byte outside the plain set, a space for example, switches the whole word to quoting.
        plain = plain && (byte >= 0x80 || std::isalnum(byte) || c == '.' || c == '_' || c == '-' || c == '/');
    }
    if (plain)
        return std::string(name);
    std::string word = "'";
    for (const char c : name)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// The program as a path relative to the working directory: "./" in front, quoted as a whole.
std::optional<std::string> shellPath(std::string_view name) { return shellWord("./" + std::string(name)); }

} // namespace

std::string restartBatchText(QStringView shortName, int delay) {
    // The template's file name stands in double quotes already.
    const std::string gbkName = text::toGbk(shortName).toStdString();
    if (!batchName(gbkName))
        return {};
    // ping -n sends delay echo requests about a second apart, which gives the wait before start
    // runs.
    return "@echo off \r\n@ping 127.0.0.1 -n " + std::to_string(delay) + " >nul\r\nstart \"\" \"" + gbkName +
           "\"\r\ndel Restart.bat";
}

std::string updateBatchText(QStringView programName) {
    bool quoted = false;
    const auto name = batchName(text::toGbk(programName).toStdString(), &quoted);
    if (!name)
        return {};
    // "start" takes a first quoted word as the window's title, so a quoted name gets an empty one.
    const std::string start = quoted ? "start \"\" " + *name : "start " + *name;
    const std::string downloaded = text::toGbk(kDownloadedProgramFileName).toStdString();
    const std::string kept = text::toGbk(QString::fromUtf8(kReplacedProgramFileName)).toStdString();
    const std::string marker(kStartPendingFileName);
    // Each step that prepares the swap jumps to :old on failure, which removes the marker and the
    // download and starts the program left in place. After start, the loop checks the marker up to
    // kStartWaitSeconds times, about a second each. Once the marker is gone, :started deletes the
    // kept copy; otherwise the new program is killed and the kept copy is moved back and started.
    // Del %0 removes the batch file itself.
    return "@echo off\r\n"
           "Taskkill /f /im " + *name + "\r\n"
           "ping 127.0.0.1 -n 2 >nul\r\n"
           "copy /y " + *name + " " + kept + " >nul || goto old\r\n"
           "type nul > " + marker + " || goto old\r\n"
           "move /y " + downloaded + " " + *name + " >nul || goto old\r\n" +
           start + "\r\n"
           "set n=0\r\n"
           ":wait\r\n"
           "if not exist " + marker + " goto started\r\n"
           "ping 127.0.0.1 -n 2 >nul\r\n"
           "set /a n+=1\r\n"
           "if %n% lss " + std::to_string(kStartWaitSeconds) + " goto wait\r\n"
           "Taskkill /f /im " + *name + "\r\n"
           "del " + marker + "\r\n"
           "move /y " + kept + " " + *name + " >nul || goto end\r\n" +
           start + "\r\n"
           "goto end\r\n"
           ":old\r\n"
           "del " + marker + " " + downloaded + " 2>nul\r\n" +
           start + "\r\n"
           ":started\r\n"
           "del " + kept + " 2>nul\r\n"
           ":end\r\n"
           "Del %0\r\nExit";
}

std::string restartShellText(QStringView programName, int delay) {
    const auto program = shellPath(programName.toUtf8().toStdString());
    if (!program)
        return {};
    return "#!/bin/sh\n"
           "sleep " + std::to_string(delay > 1 ? delay - 1 : 0) + "\n" +
           *program + " </dev/null >/dev/null 2>&1 &\n"
           "rm -f ./" + std::string(kRestartScriptName) + "\n";
}

std::string updateShellText(QStringView programName, long long pid) {
    const auto program = shellPath(programName.toUtf8().toStdString());
    // pid must be positive, because kill with 0 or a negative id signals a whole process group.
    if (!program || pid <= 0)
        return {};
    const std::string id = std::to_string(pid);
    const std::string downloaded = "./" + kDownloadedProgramFileName.toStdString();
    const std::string kept = "./" + std::string(kReplacedProgramFileName);
    const std::string marker = "./" + std::string(kStartPendingFileName);
    const std::string run = *program + " </dev/null >/dev/null 2>&1 &\n";
    // After kill -9 the script polls up to 50 times at 0.1 s, about 5 seconds, for the old process
    // to end. The kept copy is a hard link when possible and a copy otherwise. The new program is
    // watched in kStartWaitSeconds × 10 steps of 0.1 s, and the wait also ends early if it exits;
    // a marker still present then triggers the restore.
    return "#!/bin/sh\n"
           "kill -9 " + id + " 2>/dev/null\n"
           "i=0\n"
           "while kill -0 " + id + " 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done\n"
           "if { ln -f " + *program + " " + kept + " 2>/dev/null || cp -pf " + *program + " " + kept + "; } &&\n"
           "   : > " + marker + " && mv -f " + downloaded + " " + *program + "; then\n"
           "  " + run +
           "  new=$!\n"
           "  i=0\n"
           "  while [ -e " + marker + " ] && kill -0 $new 2>/dev/null && [ $i -lt " +
           std::to_string(kStartWaitSeconds * 10) + " ]; do sleep 0.1; i=$((i+1)); done\n"
           "  if [ -e " + marker + " ]; then\n"
           "    kill -9 $new 2>/dev/null\n"
           "    rm -f " + marker + "\n"
           "    if mv -f " + kept + " " + *program + "; then\n"
           "      " + run +
           "    fi\n"
           "  else\n"
           "    rm -f " + kept + "\n"
           "  fi\n"
           "else\n"
           "  rm -f " + kept + " " + marker + " " + downloaded + "\n"
           "  " + run +
           "fi\n"
           "rm -f ./" + std::string(kUpdateScriptName) + "\n"
           "exit 0\n";
}

void reportStarted(const QString &runDirectory) {
    // Both update scripts wait for this deletion. While the marker remains, they kill the new
    // program and restore the kept copy.
    const QString marker = fileIn(runDirectory, QString::fromUtf8(kStartPendingFileName));
    if (fileExists(marker))
        deleteFile(marker);
}

bool runScriptDetached(const QString &directory, std::string_view scriptName) {
#ifdef _WIN32
    // The script name is quoted for cmd, and the process runs in the given directory with no
    // window and no console.
    std::wstring command = L"cmd.exe /c \"" + QString::fromUtf8(scriptName.data(), scriptName.size()).toStdWString() + L"\"";
    const std::wstring dir = directory.toStdWString();
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW | DETACHED_PROCESS, nullptr,
                        dir.c_str(), &startup, &process))
        return false;
    // Both handles are closed at once, since the child is not waited on here.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
#else
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    // A session of its own, so the script outlives the program it ends; no terminal output.
    bool ready = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID) == 0 &&
                 posix_spawn_file_actions_addchdir_np(&actions, QFile::encodeName(directory).constData()) == 0;
    for (int fd = 0; ready && fd <= 2; ++fd)
        ready = posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0) == 0;
    const std::string script(scriptName);
    char shell[] = "/bin/sh";
    // posix_spawn takes a non-const argument array, hence the const_cast; script outlives the
    // call.
    char *arguments[] = {shell, const_cast<char *>(script.c_str()), nullptr};
    pid_t child = 0;
    const bool started = ready && posix_spawn(&child, shell, &actions, &attributes, arguments, environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return started;
#endif
}

} // namespace core
