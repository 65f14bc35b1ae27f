// The browser module: makes the embedded web view the player pages are shown in, with the flash
// emulator the module ships injected into every page.
//
// A player page is a local file, but the players it embeds and everything they load come from
// the network. So the page is never loaded as a file: the module's own scheme serves it (and the
// emulator's files) under an origin of its own, which has no access to local files and may read
// nothing else the scheme serves but the page itself and the emulator.

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QOpenGLContext>
#include <QPointer>
#include <QQuickWindow>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace {

const QByteArray kScheme = QByteArrayLiteral("lanyingmi");
const QString kHost = QStringLiteral("player");
const QString kEmulatorPath = QStringLiteral("/ruffle/");
const QString kPagePath = QStringLiteral("/page/");
// An empty black page: what a browser made ahead of the first play shows, so that the page
// process has started and compiled the emulator's scripts before any play.
const QString kBlankPath = QStringLiteral("/blank");
// The property of a view that holds the local file it was last told to show.
const char kShownFileProperty[] = "lanyingmiShownFile";

QString schemeRoot() { return QString::fromLatin1(kScheme) + QStringLiteral("://") + kHost; }

// The emulator's files stand beside the program.
QString emulatorFolder() { return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ruffle")); }

// The scheme must be known before the web engine starts, which happens when the first view is
// made, after this module is loaded.
[[maybe_unused]] const bool schemeRegistered = [] {
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
    // Neither secure (the players are fetched over http) nor local (no file access).
    scheme.setFlags(QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
    return true;
}();

// The empty black page. It also runs the emulator's core scripts (all of them: the emulator picks
// one for the engine it finds), which it would otherwise fetch and compile on the first player
// page while the user waits; the page process keeps them in memory for as long as this page
// shows, and the first player page finds them there as every later one does. Run here, they only
// register their code with the emulator: no player is made.
QByteArray blankPage() {
    QByteArray html = QByteArrayLiteral("<!DOCTYPE html><html><body style=\"background:#000\">");
    const QStringList cores =
        QDir(emulatorFolder()).entryList({QStringLiteral("core.ruffle.*.js")}, QDir::Files, QDir::Name);
    for (const QString &core : cores)
        html += "<script src=\"" + QUrl::toPercentEncoding(kEmulatorPath + core, "/") + "\"></script>";
    return html + QByteArrayLiteral("</body></html>");
}

// Serves the page files the program asked to show, each under a number of its own, the
// emulator's files and the blank page; anything else is not found.
class PlayerSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    QUrl addressOf(const QString &file) {
        const QUrl address(schemeRoot() + kPagePath + QString::number(++lastPage_) + QLatin1Char('/') +
                           QString::fromUtf8(QUrl::toPercentEncoding(QFileInfo(file).fileName())));
        pages_.insert(address.path(), file);
        return address;
    }

    void requestStarted(QWebEngineUrlRequestJob *job) override {
        const QUrl url = job->requestUrl();
        const QString path = url.path();
        if (job->requestMethod() != "GET" || url.host() != kHost) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        if (path.startsWith(kEmulatorPath)) {
            serveEmulatorFile(job, path.mid(kEmulatorPath.size()));
        } else if (path.startsWith(kPagePath)) {
            const auto page = pages_.constFind(path);
            if (page == pages_.constEnd()) {
                job->fail(QWebEngineUrlRequestJob::UrlNotFound);
                return;
            }
            // The page is read whole when asked for: the program rewrites the file before each load.
            auto *file = new QFile(*page, job);
            if (!file->open(QIODevice::ReadOnly)) {
                job->fail(QWebEngineUrlRequestJob::UrlNotFound);
                return;
            }
            job->reply(QByteArrayLiteral("text/html"), file);
        } else if (path == kBlankPath) {
            auto *blank = new QBuffer(job);
            blank->setData(blankPage());
            blank->open(QIODevice::ReadOnly);
            job->reply(QByteArrayLiteral("text/html"), blank);
        } else {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        }
    }

private:
    static void serveEmulatorFile(QWebEngineUrlRequestJob *job, const QString &name) {
        // Only a plain name of a file in the emulator's folder.
        const QDir folder(emulatorFolder());
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
            name.startsWith(QLatin1Char('.')) || !folder.exists(name)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto *file = new QFile(folder.filePath(name), job);
        if (!file->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        QByteArray type = QByteArrayLiteral("application/octet-stream");
        if (name.endsWith(QLatin1String(".js")))
            type = QByteArrayLiteral("text/javascript");
        else if (name.endsWith(QLatin1String(".wasm")))
            type = QByteArrayLiteral("application/wasm");
        job->reply(type, file);
    }

    QHash<QString, QString> pages_; // address path -> file
    int lastPage_ = 0;
};

// What runs in the page before the emulator: its settings for this program, the page's
// background, and two guards that hold whatever a page template says.
QString emulatorSetUp() {
    return QStringLiteral(R"JS((() => {
  "use strict";
  const files = "%1";
  window.RufflePlayer = window.RufflePlayer || {};
  window.RufflePlayer.config = {
    publicPath: files,
    autoplay: "on",
    unmuteOverlay: "hidden",
    splashScreen: false,
    contextMenu: "off",
    letterbox: "on",
    backgroundColor: "#000000",
    allowScriptAccess: false,
    openUrlMode: "deny",
    upgradeToHttps: false,
    warnOnUnsupportedContent: false,
    showSwfDownload: false,
    logLevel: "error",
  };
  // A movie never scripts the page: an embed's or object's own allowScriptAccess (one template
  // says "always") would win over the setting above, so it reads "never" before the emulator
  // looks at the element.
  const neverScript = (node) => {
    if (!(node instanceof Element)) return;
    for (const element of [node, ...node.querySelectorAll("embed, object, param")]) {
      if (element.nodeName === "EMBED" || element.nodeName === "OBJECT") {
        element.setAttribute("allowscriptaccess", "never");
      } else if (element.nodeName === "PARAM" &&
                 (element.getAttribute("name") || "").toLowerCase() === "allowscriptaccess") {
        element.setAttribute("value", "never");
      }
    }
  };
  new MutationObserver((records) => {
    for (const record of records) record.addedNodes.forEach(neverScript);
  }).observe(document, { childList: true, subtree: true });
  // The emulator fetches its WebAssembly from its own folder, which this engine's fetch cannot
  // read from a scheme of the program's; a request does. Its answer is a blob: the 14 MB stay
  // with the engine and stream into the compiler, where an array buffer was first copied into the
  // page (about 70 ms) and then fed through the emulator's progress stream piece by piece (about
  // 130 ms more) at every play.
  const pageFetch = window.fetch;
  window.fetch = function (resource, options) {
    const address = resource instanceof Request ? resource.url : String(resource);
    if (!address.startsWith(files)) return pageFetch.apply(this, arguments);
    return new Promise((resolve, reject) => {
      const request = new XMLHttpRequest();
      request.open("GET", address);
      request.responseType = "blob";
      request.onload = () => resolve(new Response(request.response, {
        status: request.status,
        headers: { "Content-Type": request.getResponseHeader("Content-Type") || "" },
      }));
      request.onerror = () => reject(new TypeError("could not load " + address));
      request.send();
    });
  };
})();)JS")
        .arg(schemeRoot() + kEmulatorPath);
}

QWebEngineScript pageScript(const QString &name, const QString &source) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

// The profile every player view shares: the scheme's handler and the emulator's scripts, set up
// once.
struct PlayerProfile {
    QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
    PlayerSchemeHandler *handler = new PlayerSchemeHandler(profile);
    QList<QWebEngineScript> scripts;

    PlayerProfile() {
        // Without an OpenGL context shared with the engine (no graphics device, or no OpenGL on
        // this display) the views' scenes are drawn in software, as the engine composites.
        if (QOpenGLContext *shared = QOpenGLContext::globalShareContext(); !shared || !shared->isValid())
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        profile->installUrlSchemeHandler(kScheme, handler);
        QFile emulator(QDir(emulatorFolder()).filePath(QStringLiteral("ruffle.js")));
        if (emulator.open(QIODevice::ReadOnly)) {
            scripts.append(pageScript(QStringLiteral("emulator settings"), emulatorSetUp()));
            scripts.append(pageScript(QStringLiteral("emulator"), QString::fromUtf8(emulator.readAll())));
        } else {
            qWarning("the flash emulator is missing: %s", qPrintable(emulator.fileName()));
        }
    }
};

PlayerProfile &playerProfile() {
    static PlayerProfile shared;
    return shared;
}

// A page that never opens a window of its own: links that want a new window stay unopened.
class PlayerWebPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }
};

} // namespace

namespace {

QWebEngineView *newPlayerView(QWidget *parent) {
    PlayerProfile &shared = playerProfile();
    auto *view = new QWebEngineView(parent);
    auto *page = new PlayerWebPage(shared.profile, view);
    // Black, not white, until the player draws its first frame.
    page->setBackgroundColor(Qt::black);
    page->scripts().insert(shared.scripts);
    QWebEngineSettings *settings = page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    // The user asked to play by pressing "播放": the sound starts with the picture.
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    view->setPage(page);
    // The player's area opens no menu.
    view->setContextMenuPolicy(Qt::NoContextMenu);
    return view;
}

// A view made ahead of the first play, its page process already running; the next browser the
// program asks for is this one.
QPointer<QWebEngineView> g_spareView;

} // namespace

extern "C" Q_DECL_EXPORT QWidget *lanyingmiCreateBrowser(QWidget *parent) {
    if (g_spareView) {
        QWebEngineView *view = g_spareView;
        g_spareView.clear();
        view->setParent(parent);
        return view;
    }
    return newPlayerView(parent);
}

// Starts the web engine and one page process with the blank page (its scripts the emulator's, as
// on every player page) in a view nobody sees yet, and
// answers that view (its loadFinished tells when the engine is warm). The view is destroyed with
// the application's last windows if no play ever takes it.
extern "C" Q_DECL_EXPORT QWidget *lanyingmiWarmUp() {
    if (!g_spareView) {
        g_spareView = newPlayerView(nullptr);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, g_spareView, [] { delete g_spareView.data(); });
        g_spareView->load(QUrl(schemeRoot() + kBlankPath));
    }
    return g_spareView;
}

// Shows a local page file in a view made by lanyingmiCreateBrowser.
extern "C" Q_DECL_EXPORT void lanyingmiShowFile(QWidget *browser, const QString &file) {
    auto *view = qobject_cast<QWebEngineView *>(browser);
    if (!view)
        return;
    view->setProperty(kShownFileProperty, file);
    view->load(playerProfile().handler->addressOf(file));
}

extern "C" Q_DECL_EXPORT QString lanyingmiShownFile(QWidget *browser) {
    return browser ? browser->property(kShownFileProperty).toString() : QString();
}
