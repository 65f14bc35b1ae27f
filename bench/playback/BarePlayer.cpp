#include "BarePlayer.h"

#include "Simulator.h"
#include "catalog/Catalog.h"
#include "core/PlayerPage.h"
#include "net/HttpRequest.h"
#include "net/Services.h"
#include "text/Gbk.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QVariant>
#include <QFile>
#include <QMutex>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace benchplay {
namespace {

const std::string kBenchPath = "/bench/";

// A text as GBK bytes: an id in an address, the page the player page file holds.
std::string gbkValue(const QString &value) { return text::toGbk(value).toStdString(); }

// The emulator's configuration, as the program configures it, with its files on the player host.
QString emulatorConfigScript() {
    return QStringLiteral("window.RufflePlayer = {config: {publicPath: '%1ruffle/', autoplay: 'on',"
                          " unmuteOverlay: 'hidden', splashScreen: false, contextMenu: 'off',"
                          " letterbox: 'on', backgroundColor: '#000000', allowScriptAccess: false}};\n")
        .arg(QString::fromStdString(std::string(net::kPlayerHostAddress) + kBenchPath));
}

} // namespace

servicesim::Simulator &startSimulator() {
    static servicesim::Simulator sim;
    sim.start();
    sim.routeAllHosts();
    if (catalog::tables()[catalog::TableId::JapaneseSohuIds].rowCount() == 0)
        catalog::buildTables();
    const auto &t = catalog::tables();
    for (int n : {12, 13}) {
        const std::string id = gbkValue(t[catalog::TableId::JapaneseSohuIds].value(n));
        net::httpRequest(std::string(net::kPlayerHostAddress) + "/sohu_20140917.swf?id=" + id);
        servicesim::CannedResponse page;
        page.body = gbkValue(core::playerPageText(core::sohuIdPageTemplate(), QString::fromStdString(id)));
        sim.setResponse(net::kPlayerHost, kBenchPath + std::to_string(n) + ".htm", page);
        servicesim::CannedResponse browser = page;
        const std::string scripts = "<script>" + emulatorConfigScript().toStdString() + "</script><script src=\"" +
                                    kBenchPath + "ruffle/ruffle.js\"></script>\r\n";
        browser.body.insert(browser.body.find("<head>") + 8, scripts); // after "<head>\r\n"
        sim.setResponse(net::kPlayerHost, kBenchPath + "browser-" + std::to_string(n) + ".htm", browser);
    }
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

std::unique_ptr<QWebEngineView> bareView(bool withEmulator, const QRect &geometry) {
    // Drawn as the program's views are drawn: in software where no OpenGL context is shared.
    if (QOpenGLContext *shared = QOpenGLContext::globalShareContext(); !shared || !shared->isValid())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    auto view = std::make_unique<QWebEngineView>();
    view->page()->setBackgroundColor(Qt::black);
    view->page()->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    view->setGeometry(geometry);
    if (withEmulator) {
        QFile emulator(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ruffle/ruffle.js")));
        emulator.open(QIODevice::ReadOnly);
        QWebEngineScript script;
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setSourceCode(emulatorConfigScript() + QString::fromUtf8(emulator.readAll()));
        view->page()->scripts().insert(script);
    }
    view->show();
    return view;
}

QUrl benchPage(int episode) {
    return QUrl(QString::fromStdString(std::string(net::kPlayerHostAddress) + kBenchPath + std::to_string(episode) + ".htm"));
}

bool emulatorPlays(QWebEnginePage *page) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000) {
        bool answered = false, playing = false;
        page->runJavaScript(QStringLiteral("(() => { const p = document.querySelector('ruffle-object, ruffle-embed, ruffle-player');"
                                           " return !!p && p.isPlaying === true; })()"),
                            [&](const QVariant &result) {
                                playing = result.toBool();
                                answered = true;
                            });
        while (!answered && timer.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (playing)
            return true;
        if (!EmulatorFailureWatch::firstFailure().isEmpty())
            return false;
        QThread::msleep(20);
    }
    return false;
}

QUrl browserPage(int episode) {
    return QUrl(QString::fromStdString(std::string(net::kPlayerHostAddress) + kBenchPath + "browser-" +
                                       std::to_string(episode) + ".htm"));
}

namespace {

QtMessageHandler g_previousHandler = nullptr;
QMutex g_failureMutex;
QString g_firstFailure;

void watchMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    // What the emulator writes to the console when its code or its WebAssembly cannot be fetched.
    if (message.contains(QLatin1String("ChunkLoadError")) || message.contains(QLatin1String("Failed to load Ruffle"))) {
        const QMutexLocker lock(&g_failureMutex);
        if (g_firstFailure.isEmpty())
            g_firstFailure = message;
    }
    g_previousHandler(type, context, message);
}

} // namespace

EmulatorFailureWatch::EmulatorFailureWatch() { g_previousHandler = qInstallMessageHandler(watchMessage); }

EmulatorFailureWatch::~EmulatorFailureWatch() { qInstallMessageHandler(g_previousHandler); }

QString EmulatorFailureWatch::firstFailure() {
    const QMutexLocker lock(&g_failureMutex);
    return g_firstFailure;
}

} // namespace benchplay
