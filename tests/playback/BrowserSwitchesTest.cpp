// The web engine's switches live in the environment, which the program's other threads read at
// any time (the transfer library for proxies, the C library for the time zone). They are set
// before the application starts any thread; loading the browser module later only replaces them.

#include "net/Services.h"
#include "playback/Browser.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// The C library's table of variables, as POSIX systems keep it; Windows keeps a block of its own.
#ifndef _WIN32
#include <unistd.h>

namespace {

int environmentEntries() {
    int count = 0;
    for (char **entry = environ; *entry; ++entry)
        ++count;
    return count;
}

TEST(BrowserSwitches, LoadingTheModuleReplacesTheSwitchesWithoutAddingAVariable) {
    // As a test's simulator does: routes set once the application runs.
    net::setRoutes({{"v.example.com", 0, "127.0.0.1", 8123}});
    char **const table = environ;
    const int entries = environmentEntries();

    const std::unique_ptr<QWidget> browser(playback::createBrowser(nullptr));
    ASSERT_NE(browser, nullptr);

    EXPECT_EQ(environ, table);
    EXPECT_EQ(environmentEntries(), entries);
    const QByteArray switches = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    EXPECT_TRUE(switches.contains("--js-flags=--wasm-lazy-compilation")) << switches.constData();
    EXPECT_TRUE(switches.contains("--host-resolver-rules=") && switches.contains("v.example.com"))
        << switches.constData();
    net::clearRoutes();
}

} // namespace
#endif
