// The web engine's switches live in the environment, which the program's other threads read at
// any time (the transfer library for proxies, the C library for the time zone). They are set
// before the application starts any thread; loading the browser module later only replaces them.

#include "net/Services.h"
#include "playback/Browser.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The program's switches join a user's own: the engine reads a switch named twice as its last value
// alone, so the program's features go into the lists the user already gave.
TEST(BrowserSwitches, TheProgramsSwitchesJoinTheUsers) {
    const QByteArray lazy = "--js-flags=--wasm-lazy-compilation";
    const QByteArray reclaim = "UseFiveMinutesThreadReclaimTime";
    const QByteArray loopback =
        "BlockInsecurePrivateNetworkRequests,PrivateNetworkAccessRespectPreflightResults";
    const struct {
        QByteArray user;
        std::string rules;
        QByteArray expected;
    } cases[] = {
        {"", "", lazy + " --enable-features=" + reclaim},
        {" --enable-features=Foo --js-flags=--jitless ", "",
         "--enable-features=Foo," + reclaim + " --js-flags=--jitless"},
        {"--enable-features=A --enable-features=\"B\"", "",
         "--enable-features=A --enable-features=\"B," + reclaim + "\" " + lazy},
        {"--enable-features= --disable-features=X", "MAP a.example 127.0.0.1:80",
         "--enable-features=" + reclaim + " --disable-features=X," + loopback + " " + lazy +
             " --host-resolver-rules=\"MAP a.example 127.0.0.1:80\""},
        {"--x=--enable-features=Y", "", "--x=--enable-features=Y " + lazy + " --enable-features=" + reclaim},
    };
    for (const auto &c : cases)
        EXPECT_EQ(playback::webEngineSwitches(c.user, c.rules), c.expected) << c.user.constData();
}

} // namespace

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
