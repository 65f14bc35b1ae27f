/*
 * Sets up the in-process simulator so its player host serves, under /bench/, the player pages for
 * Japanese episodes 12 and 13 and the emulator's files, and builds the addresses of those pages.
 * For each episode, startSimulator stores n.htm, the GBK player page, and browser-n.htm, the same
 * page with the emulator's configuration and script added. benchPage and browserPage only build
 * addresses, which answer once startSimulator has run.
 */
#include "PlayerPages.h"

#include "Simulator.h"
#include "catalog/Catalog.h"
#include "core/PlayerPage.h"
#include "net/HttpRequest.h"
#include "net/Services.h"
#include "text/Gbk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace benchplay {
namespace {

const std::string kBenchPath = "/bench/";

// A text as GBK bytes: an id in an address, the page the player page file holds.
std::string gbkValue(const QString &value) { return text::toGbk(value).toStdString(); }

} // namespace

// publicPath points at /bench/ruffle/ on the player host, where startSimulator serves the
// emulator's files, so the emulator fetches its parts from the same host as the page.
QString emulatorConfigScript() {
    return QStringLiteral("window.RufflePlayer = {config: {publicPath: '%1ruffle/', autoplay: 'on',"
                          " unmuteOverlay: 'hidden', splashScreen: false, contextMenu: 'off',"
                          " letterbox: 'on', backgroundColor: '#000000', allowScriptAccess: false}};\n")
        .arg(QString::fromStdString(std::string(net::kPlayerHostAddress) + kBenchPath));
}

servicesim::Simulator &startSimulator() {
    static servicesim::Simulator sim;
    sim.start();
    sim.routeAllHosts();
    // The tables are built only while the Sohu id table is empty.
    if (catalog::tables()[catalog::TableId::JapaneseSohuIds].rowCount() == 0)
        catalog::buildTables();
    const auto &t = catalog::tables();
    for (int n : {12, 13}) {
        const std::string id = gbkValue(t[catalog::TableId::JapaneseSohuIds].value(n));
        // Requesting the movie's address has the simulator make it now, outside any timed play.
        net::httpRequest(std::string(net::kPlayerHostAddress) + "/sohu_20140917.swf?id=" + id);
        servicesim::CannedResponse page;
        page.body = gbkValue(core::playerPageText(core::sohuIdPageTemplate(), QString::fromStdString(id)));
        sim.setResponse(net::kPlayerHost, kBenchPath + std::to_string(n) + ".htm", page);
        servicesim::CannedResponse browser = page;
        const std::string scripts = "<script>" + emulatorConfigScript().toStdString() + "</script><script src=\"" +
                                    kBenchPath + "ruffle/ruffle.js\"></script>\r\n";
        // The configuration script comes before ruffle.js, so window.RufflePlayer is set when the
        // emulator loads.
        browser.body.insert(browser.body.find("<head>") + 8, scripts); // after "<head>\r\n"
        sim.setResponse(net::kPlayerHost, kBenchPath + "browser-" + std::to_string(n) + ".htm", browser);
    }
    // Each file in the ruffle folder beside the executable is served under /bench/ruffle/; a file
    // that cannot be opened is left out.
    const QDir emulator(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ruffle")));
    for (const QString &name : emulator.entryList(QDir::Files)) {
        QFile file(emulator.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        servicesim::CannedResponse answer;
        answer.body = file.readAll().toStdString();
        answer.contentType = name.endsWith(QLatin1String(".wasm")) ? "application/wasm" : "text/javascript";
        sim.setResponse(net::kPlayerHost, kBenchPath + "ruffle/" + name.toStdString(), answer);
    }
    return sim;
}

QUrl benchPage(int episode) {
    return QUrl(QString::fromStdString(std::string(net::kPlayerHostAddress) + kBenchPath + std::to_string(episode) + ".htm"));
}

QUrl browserPage(int episode) {
    return QUrl(QString::fromStdString(std::string(net::kPlayerHostAddress) + kBenchPath + "browser-" +
                                       std::to_string(episode) + ".htm"));
}

} // namespace benchplay
