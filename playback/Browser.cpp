#include "playback/Browser.h"

#include "net/Services.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace playback {
namespace {

using CreateBrowser = QWidget *(*)(QWidget *);
using ShowFile = void (*)(QWidget *, const QString &);
using ShownFile = QString (*)(QWidget *);
using WarmUp = QWidget *(*)();

struct Module {
    CreateBrowser create = nullptr;
    ShowFile showFile = nullptr;
    ShownFile shownFile = nullptr;
    WarmUp warmUp = nullptr;
};

// Hands the route table (the demo build's or a test's) to the web engine, which starts with the
// first browser and reads its switches once.
void routeWebEngineHosts() {
    const std::string rules = browserHostRules(net::routes());
    if (rules.empty())
        return;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // Routed hosts answer on loopback; the pages that load from them are no secure context.
    flags += " --host-resolver-rules=\"" + QByteArray::fromStdString(rules) +
             "\" --disable-features=BlockInsecurePrivateNetworkRequests,PrivateNetworkAccessRespectPreflightResults";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}

const Module &module() {
    static const Module loaded = [] {
        Module m;
        // The module stands beside the program.
        QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("lanyingmi_browser")));
        if (!library.load())
            return m;
        routeWebEngineHosts();
        m.create = reinterpret_cast<CreateBrowser>(library.resolve("lanyingmiCreateBrowser"));
        m.showFile = reinterpret_cast<ShowFile>(library.resolve("lanyingmiShowFile"));
        m.shownFile = reinterpret_cast<ShownFile>(library.resolve("lanyingmiShownFile"));
        m.warmUp = reinterpret_cast<WarmUp>(library.resolve("lanyingmiWarmUp"));
        return m;
    }();
    return loaded;
}

} // namespace

void warmUpBrowser(const std::function<void()> &warmed) {
    QWidget *spare = module().warmUp ? module().warmUp() : nullptr;
    if (!spare) {
        if (warmed)
            warmed();
        return;
    }
    // Reached through the meta-object, like every other use of the web view here.
    auto *once = new QObject(spare);
    QObject::connect(spare, SIGNAL(loadFinished(bool)), once, SLOT(deleteLater()));
    if (warmed)
        QObject::connect(once, &QObject::destroyed, spare, [warmed] { warmed(); });
}

QWidget *createBrowser(QWidget *parent) { return module().create ? module().create(parent) : nullptr; }

void browserLoad(QWidget *browser, const QUrl &address) {
    if (!browser)
        return;
    if (address.isLocalFile() && module().showFile) {
        module().showFile(browser, address.toLocalFile());
        return;
    }
    // The web view's "url" property loads the address; reaching it through the meta-object keeps
    // the program free of any link to the web engine.
    browser->setProperty("url", address);
}

QString browserShownFile(QWidget *browser) {
    return browser && module().shownFile ? module().shownFile(browser) : QString();
}

std::string browserHostRules(const std::vector<net::Route> &routes) {
    std::string rules;
    for (const net::Route &route : routes) {
        if (route.port == 443 || route.toHost.empty())
            continue;
        std::string from = route.host.empty() ? "*" : route.host;
        if (route.port != 0)
            from += ":" + std::to_string(route.port);
        if (!rules.empty())
            rules += ",";
        rules += "MAP " + from + " " + route.toHost + ":" + std::to_string(route.toPort);
    }
    return rules;
}

} // namespace playback
