#pragma once
// The scripts the program leaves behind to restart or replace itself, and how they are run. On
// Windows they are the command interpreter's batch files (GBK texts); elsewhere /bin/sh scripts
// (UTF-8) that take the same steps. Both are written into the run directory and run with it as
// their working directory, so they name the program by its bare file name.
//
// A name the interpreter would read as more than a file name (a blank, "&", "(" ...) is quoted;
// a name no quoting can make safe ('"' or "%" for the batch files, a control character for any)
// gives no script at all, so no name can make a script delete or start another file.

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

// The restart batch: waits `delay` pings of 127.0.0.1 (one second apart), starts the program by
// its short name `shortName`, deletes itself.
std::string restartBatchText(std::string_view shortName, int delay);
// The update batch: ends every process of the program, deletes it, renames the downloaded
// "岚影迷.exe.tmp" to its name, starts it, deletes itself.
std::string updateBatchText(std::string_view programName);

// The same steps for /bin/sh. The restart waits as long as the ping of the batch (delay - 1
// seconds); the update ends the program's own process `pid`, waits (5 s at most) for it to go,
// and replaces the program by the downloaded file, which carries the program's mode already.
std::string restartShellText(std::string_view programName, int delay);
std::string updateShellText(std::string_view programName, long long pid);

// Runs the script `scriptName` of `directory` in a process of its own with that directory as its
// working directory, without waiting for it (on Windows without a window). Answers whether it
// started.
bool runScriptDetached(const std::string &directory, std::string_view scriptName);

} // namespace core
