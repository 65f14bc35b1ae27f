#include "playback/Browser.h"

#include "net/HttpStream.h"
#include "net/Services.h"
#include "playback/browser/BrowserPlugin.h"
#include "playback/browser/PageFetch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPluginLoader>

#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace playback {
namespace {

// The emulator's loads, fetched for the module with the program's network layer.
bool fetchForPage(const std::string &address, const std::vector<std::string> &headerLines,
                  const std::function<void(long, const std::string &)> &onHead,
                  const std::function<bool(std::string_view)> &onBody, const std::function<bool()> &stop) {
    return net::streamRequest(address, headerLines, {onHead, onBody, stop});
}

// Switches with features added to the list of featureSwitch ("--enable-features" or
// "--disable-features"), which is added when the switches have none.
QByteArray withFeatures(const QByteArray &switches, const QByteArray &featureSwitch,
                        const QByteArray &features) {
    // The engine reads a switch named twice as its last value alone: the features join the list of
    // the last one the switches have.
    const QByteArray named = featureSwitch + '=';
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    for (qsizetype at = switches.lastIndexOf(named); at >= 0;
         at = at > 0 ? switches.lastIndexOf(named, at - 1) : -1) {
        if (at > 0 && !isSpace(switches[at - 1]))
            continue; // part of another switch's value
        qsizetype end = at + named.size();
        if (end < switches.size() && switches[end] == '"')
            ++end;
        const qsizetype listStart = end;
        while (end < switches.size() && !isSpace(switches[end]) && switches[end] != '"')
            ++end;
        return switches.left(end) + (end > listStart ? "," : "") + features + switches.mid(end);
    }
    return (switches + ' ' + named + features).trimmed();
}

// The engine's switches as the user's environment gave them, read before the program changed them.
QByteArray g_userSwitches;
bool g_switchesNamed = false; // the program's in their place, until the engine has read them

// The web engine's switches, set before the first browser starts the engine, which reads them once.
void setWebEngineSwitches() {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", webEngineSwitches(g_userSwitches, browserHostRules(net::routes())));
    g_switchesNamed = true;
}

// The window system's OpenGL, which the X11 platform reads as the application object starts.
constexpr char kGlIntegrationVariable[] = "QT_XCB_GL_INTEGRATION";
bool g_glIntegrationSet = false; // by prepareBrowserBeforeApplication

// The program the web engine starts for its helper processes.
constexpr char kEngineProcessVariable[] = "QTWEBENGINEPROCESS_PATH";
bool g_launcherNamed = false; // in that variable, until the engine has read it

// Whether OpenGL here runs on a graphics device: on Linux, a render node of the kernel's graphics
// drivers; elsewhere the platform's OpenGL always has one behind it.
bool hasGraphicsDevice() {
#ifdef Q_OS_LINUX
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/dev/dri", error))
        if (entry.path().filename().string().starts_with("renderD"))
            return true;
    return false;
#else
    return true;
#endif
}

// The browser module, loaded on first use; null when it cannot be loaded (missing beside the
// program, or built for another Qt).
BrowserPlugin *module() {
    static BrowserPlugin *const loaded = []() -> BrowserPlugin * {
        // The module stands beside the program; the loader keeps it loaded for the process's life.
        QPluginLoader loader(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("lanyingmi_browser")));
        auto *plugin = qobject_cast<BrowserPlugin *>(loader.instance());
        if (!plugin) {
            qWarning("the browser module could not be loaded: %s", qPrintable(loader.errorString()));
            return nullptr;
        }
        // Again, for a route table set since (in place: see prepareBrowserBeforeApplication).
        setWebEngineSwitches();
        plugin->setPageFetch(&fetchForPage);
        return plugin;
    }();
    return loaded;
}

#ifdef Q_OS_LINUX
// The engine's helper processes start through the program's launcher beside it
// (engineprocess/EngineProcess.cpp), which runs Qt's helper with an allocator that gives a
// playing page's freed memory back. Without the launcher, or with a helper the user names, the
// engine starts its helper as it would.
void startEngineProcessesThroughLauncher() {
    // Empty is none, as the engine reads it: the program restarted after an update finds the
    // variable emptied by the run before.
    if (!qEnvironmentVariableIsEmpty(kEngineProcessVariable))
        return;
    std::error_code error;
    const std::filesystem::path launcher =
        std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "lanyingmi_engine_process";
    const QString helper =
        QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
    if (error || !std::filesystem::is_regular_file(launcher, error) || !QFileInfo(helper).isExecutable())
        return;
    qputenv("LANYINGMI_ENGINE_PROCESS", QFile::encodeName(helper));
    qputenv(kEngineProcessVariable, launcher.c_str());
    g_launcherNamed = true;
}
#endif

// The engine reads its helper's path once, as its first browser is made. From then on the launcher
// is named to no one else: a browser the program opens a link in, built on another version of the
// same engine, would start its helpers through it. Emptied in place, as the table of variables
// keeps its size; the engine takes an empty path for none.
//
// The engine's switches too: a program the user opens a link in, or the program itself restarted
// after an update, finds the user's own switches again, not the program's (the demo build's routes
// among them). Put back in place.
void engineStarted() {
    if (g_switchesNamed) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", g_userSwitches);
        g_switchesNamed = false;
    }
    if (g_launcherNamed) {
        qputenv(kEngineProcessVariable, QByteArray());
        g_launcherNamed = false;
    }
}

} // namespace

void prepareBrowserBeforeApplication() {
    // Every variable the browser's start writes exists from here on, before the program has
    // other threads: later writes then replace a value in place. Adding a variable could move
    // the table of variables while another thread reads it (the transfer library looks up
    // proxies, the C library the time zone) and crash that thread.
    g_userSwitches = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    setWebEngineSwitches();
    // The engine sets this one for the graphics library as it starts, always to "true".
    if (!qEnvironmentVariableIsSet("force_s3tc_enable"))
        qputenv("force_s3tc_enable", "true");
#ifndef _WIN32
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#ifdef Q_OS_LINUX
    if (!hasGraphicsDevice() && !qEnvironmentVariableIsSet(kGlIntegrationVariable)) {
        qputenv(kGlIntegrationVariable, "none");
        g_glIntegrationSet = true;
    }
    startEngineProcessesThroughLauncher();
#endif
}

void restoreEnvironmentAfterApplication() {
    if (g_glIntegrationSet)
        qunsetenv(kGlIntegrationVariable);
    g_glIntegrationSet = false;
}

void warmUpBrowser(const std::function<void()> &warmed) {
    QWidget *spare = module() ? module()->warmUp() : nullptr;
    if (!spare) {
        if (warmed)
            warmed();
        return;
    }
    engineStarted();
    // Reached through the meta-object, like every other use of the web view here.
    auto *once = new QObject(spare);
    QObject::connect(spare, SIGNAL(loadFinished(bool)), once, SLOT(deleteLater()));
    if (warmed)
        QObject::connect(once, &QObject::destroyed, spare, [warmed] { warmed(); });
}

QWidget *createBrowser(QWidget *parent) {
    QWidget *browser = module() ? module()->createBrowser(parent) : nullptr;
    if (browser)
        engineStarted();
    return browser;
}

void browserLoad(QWidget *browser, const QUrl &address) {
    if (!browser)
        return;
    if (address.isLocalFile() && module()) {
        module()->showFile(browser, address.toLocalFile());
        return;
    }
    // The web view's "url" property loads the address; reaching it through the meta-object keeps
    // the program free of any link to the web engine.
    browser->setProperty("url", address);
}

QString browserShownFile(QWidget *browser) {
    return browser && module() ? module()->shownFile(browser) : QString();
}

void setBrowserMoviePlaying(QWidget *browser, std::optional<bool> playing,
                            const std::function<void(std::optional<bool>)> &done) {
    if (browser && module())
        module()->setMoviePlaying(browser, playing, done);
    else if (done)
        done(std::nullopt);
}

QByteArray webEngineSwitches(const QByteArray &userSwitches, const std::string &hostRules) {
    QByteArray switches = userSwitches.trimmed();
    // The emulator's WebAssembly is compiled function by function as the movie first calls each,
    // not all of it ahead: most of it never runs for a given movie, and its machine code held some
    // 30 MB of the page process's memory. A user's own script switches are left as they are.
    if (!switches.contains("--js-flags"))
        switches += " --js-flags=--wasm-lazy-compilation";
    // The engine's worker threads, idle, wake every 30 s to see whether to end; most of them never
    // end, so a program left alone with the engine ready for the next play ran twice a minute for
    // nothing. They look every five minutes instead.
    switches = withFeatures(switches, "--enable-features", "UseFiveMinutesThreadReclaimTime");
    if (!hostRules.empty()) {
        // Routed hosts answer on loopback; the pages that load from them are no secure context.
        switches += " --host-resolver-rules=\"" + QByteArray::fromStdString(hostRules) + '"';
        switches =
            withFeatures(switches, "--disable-features",
                         "BlockInsecurePrivateNetworkRequests,PrivateNetworkAccessRespectPreflightResults");
    }
    return switches.trimmed();
}

std::string browserHostRules(const std::vector<net::Route> &routes) {
    std::string rules;
    for (const net::Route &route : routes) {
        if (route.port == 443 || route.toHost.empty())
            continue;
        std::string from = route.host.empty() ? "*" : route.host;
        // Appended piece by piece: GCC 12 misreads `":" + std::to_string(...)` as an overlapping
        // copy in optimised builds (-Wrestrict).
        if (route.port != 0)
            from.append(":").append(std::to_string(route.port));
        if (!rules.empty())
            rules += ",";
        rules.append("MAP ").append(from).append(" ").append(route.toHost);
        rules.append(":").append(std::to_string(route.toPort));
    }
    return rules;
}

} // namespace playback
