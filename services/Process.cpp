/*
 * Carries out the program-wide actions, each first looking for a test hook and else doing the real
 * work. The hooks live under a mutex and are copied out before use; g_ending records that
 * endProgram has begun, and programEnding combines it with core's end request.
 */
#include "services/Process.h"

#include "core/Notice.h"
#include "core/Scripts.h"
#include "core/Threads.h"
#include "text/Gbk.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace services {
namespace {

// The mutex guards only g_hooks; g_ending is atomic and read without it.
std::mutex g_hooksMutex;
ProcessHooks g_hooks;
std::atomic<bool> g_ending{false};

// A copy is returned so a hook runs with the mutex released.
ProcessHooks hooks() {
    std::lock_guard lock(g_hooksMutex);
    return g_hooks;
}

} // namespace

void setProcessHooksForTesting(ProcessHooks newHooks) {
    std::lock_guard lock(g_hooksMutex);
    g_hooks = std::move(newHooks);
    // Cleared so a test can call endProgram again.
    g_ending = false;
}

bool programEnding() { return g_ending.load() || core::endRequested(); }

void endProgram() {
    // Only the first call gets past this, from whatever thread; later calls return at once, hook
    // or not.
    if (g_ending.exchange(true))
        return;
    if (const auto hook = hooks().endProgram) {
        hook();
        return;
    }
    core::runOnGui([] {
        // Closing one window may take others with it (the main window closes the mini player).
        QList<QPointer<QWidget>> windows;
        // Collected as QPointers first because closing one window can delete another; a deleted
        // one reads null and is skipped.
        for (QWidget *window : QApplication::topLevelWidgets())
            windows.append(window);
        for (const QPointer<QWidget> &window : windows)
            if (window)
                window->close();
        QCoreApplication::exit(0);
    });
}

void endProcess(bool afterScript) {
    if (const auto hook = hooks().endProcess) {
        hook(afterScript);
        return;
    }
    if (afterScript) {
        // Sleeps in 100 ms steps for up to 10 s; when the script ends the process meanwhile, this
        // never returns.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Every C output stream is flushed first, because _Exit runs no destructors or atexit handlers
    // and flushes nothing.
    std::fflush(nullptr);
    std::_Exit(0);
}

bool runScript(const QString &directory, std::string_view script) {
    if (const auto hook = hooks().runScript)
        return hook(directory, std::string(script));
    return core::runScriptDetached(directory, script);
}

bool openInBrowser(std::string_view address) {
    // Checked before the hook, so tests see the same refusals as the real path.
    if (!core::isWebAddress(address))
        return false;
    const QUrl url(text::fromGbk(address), QUrl::StrictMode); // the address as the board's page spelled it
    // StrictMode makes malformed addresses invalid; an address without a host is refused too.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (const auto hook = hooks().openBrowser) {
        hook(std::string(address));
        return true;
    }
    bool opened = false;
    core::runOnGui([&] { opened = QDesktopServices::openUrl(url); });
    return opened;
}

} // namespace services
