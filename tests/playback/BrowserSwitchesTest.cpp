// The web engine's switches live in the environment, which the program's other threads read at
// any time (the transfer library for proxies, the C library for the time zone). They are set
// before the application starts any thread; loading the browser module and starting the engine
// later only replace them.

#include "ProcessTree.h"
#include "TestSupport.h"
#include "net/Services.h"
#include "playback/Browser.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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

// QTWEBENGINE_CHROMIUM_FLAGS as the process was started with it ("" when it had none).
QByteArray startingSwitches() {
    std::ifstream file("/proc/self/environ", std::ios::binary);
    const std::string name = "QTWEBENGINE_CHROMIUM_FLAGS=";
    for (std::string entry; std::getline(file, entry, '\0');)
        if (entry.starts_with(name))
            return QByteArray::fromStdString(entry.substr(name.size()));
    return {};
}

// The engine gets the program's switches (the route set once the application runs, as a test's
// simulator sets it, takes a page to a local server); once it has them, the variable holds the
// user's own again, for the programs the user opens links in. Neither write adds a variable.
TEST(BrowserSwitches, TheEngineTakesTheProgramsSwitchesAndTheUserGetsTheirsBack) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    net::setRoutes({{"v.example.com", 0, "127.0.0.1", server.serverPort()}});
    char **const table = environ;
    const int entries = environmentEntries();

    const std::unique_ptr<QWidget> browser(playback::createBrowser(nullptr));
    ASSERT_NE(browser, nullptr);

    EXPECT_EQ(environ, table);
    EXPECT_EQ(environmentEntries(), entries);
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), startingSwitches());

    QByteArray request;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket *connection = server.nextPendingConnection();
        QObject::connect(connection, &QTcpSocket::readyRead, connection,
                         [&, connection] { request += connection->readAll(); });
    });
    playback::browserLoad(browser.get(), QUrl(QStringLiteral("http://v.example.com/route")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return request.contains("\r\n\r\n"); }, 60000));
    EXPECT_TRUE(request.startsWith("GET /route ")) << request.constData();
    EXPECT_TRUE(request.contains("Host: v.example.com\r\n")) << request.constData();
    net::clearRoutes();
}

#ifdef __linux__
std::string fileText(const std::filesystem::path &path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The process that made `pid` (the field after the command name, which may hold spaces).
std::string parentOf(const std::string &pid) {
    const std::string stat = fileText("/proc/" + pid + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string state, parent;
    fields >> state >> parent;
    return parent;
}

// The web engine's helper processes below this one (their command lines name Qt's helper), and
// how many of them were made from another (the page processes, forked from the engine's zygote).
struct EngineProcesses {
    std::vector<std::string> pids;
    int madeFromAnother = 0;
};

EngineProcesses engineProcesses() {
    EngineProcesses found;
    for (const int process : benchside::processTree(int(getpid()))) { // parents before children
        const std::string pid = std::to_string(process);
        if (fileText("/proc/" + pid + "/cmdline").find("QtWebEngineProcess") == std::string::npos)
            continue;
        if (std::find(found.pids.begin(), found.pids.end(), parentOf(pid)) != found.pids.end())
            ++found.madeFromAnother;
        found.pids.push_back(pid);
    }
    return found;
}

// The engine's processes start through the program's launcher, with the allocator that gives a
// playing page's freed memory back; the program's own process keeps the C library's.
TEST(BrowserSwitches, TheEnginesProcessesRunWithTheLaunchersAllocator) {
    const auto here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    if (!std::filesystem::exists(here / "lanyingmi_engine_process"))
        GTEST_SKIP() << "built without the launcher (no jemalloc on the build machine)";
    const std::unique_ptr<QWidget> browser(playback::createBrowser(nullptr));
    ASSERT_NE(browser, nullptr);
    // Read by the engine as it started: a program the user opens a link in is not handed it.
    EXPECT_TRUE(qgetenv("QTWEBENGINEPROCESS_PATH").isEmpty());
    playback::browserLoad(browser.get(), QUrl(QStringLiteral("about:blank")));

    EngineProcesses processes;
    const auto pageProcessStarted = [&] {
        processes = engineProcesses();
        return processes.madeFromAnother > 0;
    };
    ASSERT_TRUE(testsupport::waitUntil(pageProcessStarted, 60000));
    for (const std::string &pid : processes.pids)
        EXPECT_NE(fileText("/proc/" + pid + "/maps").find("libjemalloc"), std::string::npos)
            << fileText("/proc/" + pid + "/cmdline");
    EXPECT_EQ(fileText("/proc/self/maps").find("libjemalloc"), std::string::npos);
}
#endif

} // namespace
#endif
