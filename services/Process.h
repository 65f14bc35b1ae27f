#pragma once
// What the network services do to the program as a whole: end it, end the process at once, run a
// restart or update script, hand an address to the system browser. Tests replace each of these
// through hooks, so a test process is never ended and nothing outside it is started.

#include <QString>

#include <functional>
#include <string>
#include <string_view>

namespace services {

// Ends the program as closing its main window does: every window closes (the main window runs its
// own shutdown) and the message loop ends. From any thread.
void endProgram();
// True once endProgram() has begun or the program was asked to end (core::requestEnd()); a window
// that would ask before closing closes at once then.
bool programEnding();

// Ends the process at once with exit code 0. After an update script was started, it first gives
// the script up to 10 s to end the process itself.
void endProcess(bool afterScript = false);

// Runs `script` of `directory` detached, with that directory as its working directory.
bool runScript(const QString &directory, std::string_view script);

// Hands an http or https address (GBK) to the system browser; any other address, or one holding a
// control character, is refused and answers false.
bool openInBrowser(std::string_view address);

struct ProcessHooks {
    std::function<void()> endProgram;
    std::function<void(bool afterScript)> endProcess;
    std::function<bool(const QString &directory, const std::string &script)> runScript;
    std::function<void(const std::string &address)> openBrowser;
};
// Replaces the real operations by the hooks given (empty hooks: the real ones again), and clears
// programEnding().
void setProcessHooksForTesting(ProcessHooks hooks);

} // namespace services
