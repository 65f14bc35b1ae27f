#pragma once
// The scripts the program leaves behind to restart or replace itself, and how they are run. On
// Windows they are the command interpreter's batch files (GBK texts); elsewhere /bin/sh scripts
// (UTF-8) that take the same steps. Both are written into the run directory and run with it as
// their working directory, so they name the program by its bare file name.
//
// A name the interpreter would read as more than a file name (a blank, "&", "(" ...) is quoted;
// a name no quoting can make safe ('"' or "%" for the batch files, a control character for any)
// gives no script at all, so no name can make a script delete or start another file.

#include <QString>

#include <string>
#include <string_view>

namespace core {

#ifdef _WIN32
inline constexpr std::string_view kRestartScriptName = "Restart.bat";
inline constexpr std::string_view kUpdateScriptName = "update.bat";
#else
inline constexpr std::string_view kRestartScriptName = "Restart.sh";
inline constexpr std::string_view kUpdateScriptName = "update.sh";
#endif

// Beside the program while an update replaces it: the installed program kept until the new one
// has started, and the marker the new program removes once it has (see reportStarted).
inline constexpr std::string_view kReplacedProgramFileName = "岚影迷.exe.old";
inline constexpr std::string_view kStartPendingFileName = "update.pending";
// How long the update waits for the new program to say it has started before it puts the old
// one back, in seconds.
inline constexpr int kStartWaitSeconds = 30;

// The restart batch: waits `delay` pings of 127.0.0.1 (one second apart), starts the program by
// its short name `shortName`, deletes itself.
// The batch files are GBK: a name GBK cannot spell (it would hold "?") gives no script.
std::string restartBatchText(QStringView shortName, int delay);
// The update batch: ends every process of the program and gives it a second to go, copies the
// program to "岚影迷.exe.old", writes the start marker, moves the downloaded "岚影迷.exe.tmp" over
// the program and starts it. Once the new program has removed the marker, the copy goes; when the
// marker is still there after kStartWaitSeconds, the batch ends the new program, moves the copy
// back and starts it. When the copy or the move fails, the old program starts again as it was.
// Deletes itself.
std::string updateBatchText(QStringView programName);

// The same steps for /bin/sh. The restart waits as long as the ping of the batch (delay - 1
// seconds). The update ends the program's own process `pid` and waits (5 s at most) for it to go;
// keeps the program as "岚影迷.exe.old" (a hard link, or a copy where the file system has none);
// writes the start marker; renames the downloaded file, which carries the program's mode already,
// over the program in one step and starts it. When keeping, marking or renaming fails, the old
// program, still in place, starts again. The new program has started when it
// removes the marker: the kept one goes. When it ends first, or has not removed the marker within
// kStartWaitSeconds, the script ends it, renames the kept program back over it and starts that.
// The program's file is never missing: each replacement is a rename over it.
// The shell scripts are UTF-8, the names as the file system spells them.
std::string restartShellText(QStringView programName, int delay);
std::string updateShellText(QStringView programName, long long pid);

// Tells an update that may be waiting that the program has started: removes the start marker
// from `runDirectory` when it is there. Called once the main window has painted.
void reportStarted(const QString &runDirectory);

// Runs the script `scriptName` of `directory` in a process of its own with that directory as its
// working directory, without waiting for it (on Windows without a window). Answers whether it
// started.
bool runScriptDetached(const QString &directory, std::string_view scriptName);

} // namespace core
