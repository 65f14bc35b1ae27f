// The browser module: makes the embedded web view the player pages are shown in, with the flash
// emulator the module ships injected into every page.
//
// A player page is a local file, but the players it embeds and everything they load come from
// the network. So the page is never loaded as a file: the module's own scheme serves it (and the
// emulator's files) under an origin of its own, which has no access to local files and may read
// nothing else the scheme serves but the page itself and the emulator.
//
// The emulator's own loads (the player movie, and whatever the movie loads after it) go to the
// video sites' hosts, which send no header that lets a page of another origin read their answers.
// So the page never fetches them itself: the set-up script hands each http or https load to the
// scheme, and the program fetches it with its own network layer and streams the answer back.

#include "playback/browser/BrowserPlugin.h"
#include "playback/browser/CoveredWatch.h"
#include "playback/browser/PageFetch.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QNetworkCookie>
#include <QOpenGLContext>
#include <QPointer>
#include <QQuickWindow>
#include <QThreadPool>
#include <QUrl>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

const QByteArray kScheme = QByteArrayLiteral("lanyingmi");
const QString kHost = QStringLiteral("player");
const QString kEmulatorPath = QStringLiteral("/ruffle/");
const QString kPagePath = QStringLiteral("/page/");
// An empty black page: what a browser made ahead of the first play shows, so that the page
// process has started and compiled the emulator's scripts before any play.
const QString kBlankPath = QStringLiteral("/blank");
// Loads of the page fetched by the program: "?a=" the address, "&r=" the Referer it goes with.
const QString kNetPath = QStringLiteral("/net");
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

// The program's fetch, lent to the module when it is loaded; none, and no load is fetched.
pagefetch::Fetch g_fetch = nullptr;

// What a load's worker and the body device share.
struct LoadState {
    // Body bytes held for the web engine at most; the transfer waits while it has not read them.
    static constexpr qsizetype kHeldBytes = 4 << 20;

    std::mutex mutex;
    std::condition_variable room; // the reader took bytes, or the load was given up
    QByteArray held;
    bool ended = false;     // the worker is done: the body is complete unless `failed`
    bool failed = false;
    bool abandoned = false; // the device is gone: the worker stops
    bool readyPosted = false;
};

// The body of a fetched load as the web engine reads it: sequential, fed by the worker as the
// bytes arrive. The engine reads it on a thread of its own; every member that reads the shared
// state holds its lock. Destroyed with its job (the page went away, the load was cancelled, or
// it was read to the end), which tells the worker to stop.
class LoadBody : public QIODevice {
public:
    explicit LoadBody(std::shared_ptr<LoadState> state, QObject *parent) : QIODevice(parent), state_(std::move(state)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    ~LoadBody() override {
        {
            std::lock_guard lock(state_->mutex);
            state_->abandoned = true;
        }
        state_->room.notify_all();
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        std::lock_guard lock(state_->mutex);
        return state_->held.size() + QIODevice::bytesAvailable();
    }
    // A transfer cut short is no end: the engine then reads -1 and fails the load rather than
    // handing the page a movie that stops half-way as if it were whole.
    bool atEnd() const override {
        std::lock_guard lock(state_->mutex);
        return state_->ended && !state_->failed && state_->held.isEmpty();
    }

protected:
    qint64 readData(char *data, qint64 most) override {
        qint64 taken = 0;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->held.isEmpty())
                return state_->ended ? -1 : 0;
            taken = std::min<qint64>(most, state_->held.size());
            std::memcpy(data, state_->held.constData(), static_cast<size_t>(taken));
            state_->held.remove(0, taken);
        }
        state_->room.notify_all();
        return taken;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::shared_ptr<LoadState> state_;
};

// The cookies the player hosts set through the loads, kept per host for the program's run, and
// sent back with later loads from the same host as the page's own requests would carry them.
class LoadCookies {
public:
    QByteArray headerFor(const QString &host) const {
        QByteArray line;
        for (const QNetworkCookie &cookie : jar_.value(host)) {
            if (!line.isEmpty())
                line += "; ";
            line += cookie.name() + '=' + cookie.value();
        }
        return line;
    }
    void take(const QString &host, const std::string &headerBlock) {
        for (const QByteArray &line : QByteArray::fromStdString(headerBlock).split('\n')) {
            const int colon = line.indexOf(':');
            if (colon < 0 || line.left(colon).trimmed().toLower() != "set-cookie")
                continue;
            for (const QNetworkCookie &cookie : QNetworkCookie::parseCookies(line.mid(colon + 1).trimmed())) {
                QList<QNetworkCookie> &cookies = jar_[host];
                cookies.removeIf([&](const QNetworkCookie &kept) { return kept.name() == cookie.name(); });
                if (!cookie.value().isEmpty())
                    cookies.append(cookie);
            }
        }
    }

private:
    QHash<QString, QList<QNetworkCookie>> jar_;
};

// The value of the first header line named `name` in a response's header block.
QByteArray headerValue(const std::string &headerBlock, const QByteArray &name) {
    for (const QByteArray &line : QByteArray::fromStdString(headerBlock).split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// An http or https address with a host, or an empty one.
QUrl webAddress(const QString &text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

// Whether an address names this machine or its local network: "localhost", or an address literal
// that is not a public one. The program reads every answer it fetches for a page and hands it to
// the page, so a movie must not reach what only this machine or its network may see (a router's
// or a printer's pages, a local service), which it could not read by itself.
bool namesLocalHost(const QUrl &address) {
    const QString host = address.host().toLower();
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return true;
    QHostAddress literal;
    if (!literal.setAddress(host))
        return false;
    bool mapped = false;
    const quint32 v4 = literal.toIPv4Address(&mapped);
    if (mapped) {
        const auto in = [v4](quint32 network, int bits) { return (v4 >> (32 - bits)) == (network >> (32 - bits)); };
        return in(0x00000000, 8) || in(0x0A000000, 8) || in(0x7F000000, 8) || in(0x64400000, 10) ||
               in(0xA9FE0000, 16) || in(0xAC100000, 12) || in(0xC0A80000, 16) || in(0xE0000000, 3);
    }
    return !literal.isGlobal() || literal.isLinkLocal() || literal.isSiteLocal() || literal.isUniqueLocalUnicast();
}

// The threads the page's own loads run on: a few, kept for the program's life so that plays never
// start and end threads. A load waits on its thread while the page has not read what it holds, so
// there are more of them than cores. Never destroyed: a load still waiting for a page that is gone
// at the process's end must not hold the end up.
QThreadPool *loadPool() {
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(8);
        made->setExpiryTimeout(-1);
        return made;
    }();
    return pool;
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
        } else if (path == kNetPath) {
            startLoad(job);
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
        // Only a plain name of a regular file that really lies in the emulator's folder: a
        // symbolic link planted there leads out of it and is not followed.
        const QString folder = QFileInfo(emulatorFolder()).canonicalFilePath();
        const QString real = folder.isEmpty() ? QString() : QFileInfo(QDir(folder).filePath(name)).canonicalFilePath();
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
            name.startsWith(QLatin1Char('.')) || real.isEmpty() || QFileInfo(real).path() != folder ||
            !QFileInfo(real).isFile()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto *file = new QFile(real, job);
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

    // A load of the page's emulator: only from the program's own pages, only an http or https
    // address. A worker fetches it with the program's network layer; the job answers once the
    // response's head is in (its body streaming on), or fails for an answer that is no success.
    void startLoad(QWebEngineUrlRequestJob *job) {
        const QUrl initiator = job->initiator();
        const QUrlQuery query(job->requestUrl());
        const QUrl address = webAddress(query.queryItemValue(QStringLiteral("a"), QUrl::FullyDecoded));
        const QUrl referer = webAddress(query.queryItemValue(QStringLiteral("r"), QUrl::FullyDecoded));
        if (!g_fetch || initiator.scheme() != QString::fromLatin1(kScheme) || initiator.host() != kHost ||
            address.isEmpty() || namesLocalHost(address)) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        std::vector<std::string> lines = {"Accept: */*",
                                          "User-Agent: " + profileAgent().toStdString()};
        if (!referer.isEmpty())
            lines.push_back("Referer: " + referer.toEncoded().toStdString());
        const QString host = address.host();
        if (const QByteArray cookies = cookies_.headerFor(host); !cookies.isEmpty())
            lines.push_back("Cookie: " + cookies.toStdString());
        for (std::string &line : lines) // nothing here may add a line of its own
            std::erase_if(line, [](char c) { return c == '\r' || c == '\n'; });

        auto state = std::make_shared<LoadState>();
        QPointer<LoadBody> body = new LoadBody(state, job);
        QPointer<PlayerSchemeHandler> handler = this;
        const pagefetch::Fetch fetch = g_fetch;
        loadPool()->start([=, lines = std::move(lines)] {
            bool headGiven = false;
            const auto onHead = [&](long status, const std::string &headerBlock) {
                headGiven = true;
                QByteArray type = headerValue(headerBlock, "content-type");
                if (type.isEmpty() || std::any_of(type.begin(), type.end(), [](char c) { return c < 0x20 || c > 0x7e; }))
                    type = QByteArrayLiteral("application/octet-stream");
                QMetaObject::invokeMethod(qApp, [=] {
                    if (handler)
                        handler->cookies_.take(host, headerBlock);
                    if (!body)
                        return;
                    auto *job = static_cast<QWebEngineUrlRequestJob *>(body->parent());
                    if (status >= 200 && status < 300)
                        job->reply(type, body);
                    else
                        job->fail(status == 404 || status == 410 ? QWebEngineUrlRequestJob::UrlNotFound
                                                                 : QWebEngineUrlRequestJob::RequestFailed);
                });
            };
            const auto onBody = [&](std::string_view piece) {
                std::unique_lock lock(state->mutex);
                state->room.wait(lock, [&] { return state->abandoned || state->held.size() < LoadState::kHeldBytes; });
                if (state->abandoned)
                    return false;
                state->held.append(piece.data(), static_cast<qsizetype>(piece.size()));
                if (!std::exchange(state->readyPosted, true)) {
                    QMetaObject::invokeMethod(qApp, [=] {
                        {
                            std::lock_guard lock(state->mutex);
                            state->readyPosted = false;
                        }
                        if (body)
                            emit body->readyRead();
                    });
                }
                return true;
            };
            const auto stop = [&] {
                std::lock_guard lock(state->mutex);
                return state->abandoned;
            };
            const bool complete = fetch(address.toEncoded().toStdString(), lines, onHead, onBody, stop);
            {
                std::lock_guard lock(state->mutex);
                state->ended = true;
                state->failed = !complete;
            }
            QMetaObject::invokeMethod(qApp, [=] {
                if (!body)
                    return;
                if (!headGiven) { // nothing came: no connection, or the load was given up
                    static_cast<QWebEngineUrlRequestJob *>(body->parent())->fail(
                        QWebEngineUrlRequestJob::RequestFailed);
                    return;
                }
                // The engine reads a reply only when told readyRead, and asks atEnd() after each
                // read. An end that comes after it has read the last byte (the host closes its
                // answer late, or this thread got there first) is told the same way; without it
                // the page would wait for the rest of the movie for ever.
                emit body->readyRead();
                emit body->readChannelFinished();
            });
        });
    }

    // The agent the page's own requests name.
    QString profileAgent() const {
        auto *profile = qobject_cast<QWebEngineProfile *>(parent());
        return profile ? profile->httpUserAgent() : QString();
    }

    QHash<QString, QString> pages_; // address path -> file
    int lastPage_ = 0;
    LoadCookies cookies_;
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
    // Minimised, the page is hidden and draws nothing, but
    // the movie goes on, its sound with it, ticked from a timer instead of the frames drawn.
    backgroundExecutionMode: "mainThread",
  };
  // The player asks for gamepads at every frame, and each page that asks makes the engine poll
  // them sixty times a second for as long as it plays; no movie here uses one.
  Object.defineProperty(Navigator.prototype, "getGamepads", { value: () => [], configurable: true });
  // Out of sight (the player minimised) the emulator still draws each of the movie's frames into
  // the canvas it shows, for nobody. While the page is hidden, the drawing calls into a canvas of
  // the emulator's shadow trees are left out; the movie goes on as before (its script, its sound,
  // its video decoded into the pictures it keeps), and since the emulator draws its whole stage
  // again at every frame, the first frame after the page is shown again is whole.
  const playerShadows = new WeakSet(); // every shadow tree of the page: the emulator's own
  const canvas2d = CanvasRenderingContext2D.prototype;
  for (const name of ["clearRect", "fillRect", "strokeRect", "fill", "stroke", "drawImage", "putImageData",
                      "fillText", "strokeText"]) {
    const draw = canvas2d[name];
    canvas2d[name] = function (...args) {
      if (document.hidden && playerShadows.has(this.canvas.getRootNode())) return undefined;
      return draw.apply(this, args);
    };
  }
  // The player asks for a tick at every frame the screen shows, sixty a second, while a movie
  // runs at its own rate (often 12 to 30 frames a second) and its picture changes only at its
  // frames; each tick wakes the page and the engine's compositor, a frame of the movie due or not.
  // Once the movie's rate is known, a tick comes from a timer when the movie's next frame is due,
  // and the ticks between are left out. A movie as fast as the screen, or a hidden page, gets the
  // screen's frames as before (a hidden page none: the player ticks on a timer of its own then).
  const screenFrame = window.requestAnimationFrame.bind(window);
  const cancelScreenFrame = window.cancelAnimationFrame.bind(window);
  let fastestRate = 0; // frames a second of the fastest movie in the page
  let movieFrame = 0;  // ms between its frames; 0 while unknown or as fast as the screen
  let due = 0;         // when its next frame is due
  document.addEventListener("loadedmetadata", (event) => {
    const rate = Number(event.target && event.target.metadata && event.target.metadata.frameRate);
    if (!(rate > 0)) return;
    fastestRate = Math.max(fastestRate, rate);
    movieFrame = fastestRate < 50 ? 1000 / fastestRate : 0;
  }, true);
  const ticks = new Map(); // tick id -> what it waits for: { timer } or, hidden meanwhile, { frame }
  let lastTickId = 0;      // tick ids are negative, apart from the screen's frames' own
  window.requestAnimationFrame = function (callback) {
    if (!movieFrame || document.hidden) return screenFrame(callback);
    const now = performance.now();
    if (now - due > movieFrame) due = now; // late by more than a frame (a busy machine, the page
                                           // shown again): the count starts anew
    const id = --lastTickId;
    // A millisecond after the frame is due: timers count whole milliseconds, and a tick a
    // fraction early would find no frame due.
    const timer = setTimeout(() => {
      due += movieFrame;
      if (!document.hidden) {
        ticks.delete(id);
        callback(performance.now());
        return;
      }
      // Hidden meanwhile: the tick waits for the page to be shown, as the screen's frames do, and
      // can still be called off by its id.
      ticks.set(id, { frame: screenFrame((time) => { ticks.delete(id); callback(time); }) });
    }, Math.max(0, due - now) + 1);
    ticks.set(id, { timer });
    return id;
  };
  window.cancelAnimationFrame = function (id) {
    const tick = ticks.get(id);
    if (!tick) return cancelScreenFrame(id);
    ticks.delete(id);
    if (tick.timer !== undefined) clearTimeout(tick.timer); else cancelScreenFrame(tick.frame);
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
  //
  // Its loads from the web (the player movie, and what the movie loads after it) go the same way:
  // the hosts answer without allowing other origins to read them, so the program fetches each
  // http or https GET for the page and streams it back under its own scheme. The first such load
  // is the movie, and the later ones go with its address as their Referer, as a movie's loads do.
  // Any other load (another scheme, another method) is the page's own, under the browser's rules.
  const loads = "%2";
  let movie = "";
  const viaRequest = (address, answeredFor) => new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open("GET", address);
    request.responseType = "blob";
    request.onload = () => {
      const response = new Response(request.response, {
        status: request.status,
        headers: { "Content-Type": request.getResponseHeader("Content-Type") || "" },
      });
      // The emulator takes the address an answer came from as the movie's own, which later
      // loads of the movie are resolved against.
      Object.defineProperty(response, "url", { value: answeredFor });
      resolve(response);
    };
    request.onerror = () => reject(new TypeError("could not load " + answeredFor));
    request.send();
  });
  const pageFetch = window.fetch;
  window.fetch = function (resource, options) {
    const request = resource instanceof Request ? resource : null;
    const address = request ? request.url : String(resource);
    if (address.startsWith(files)) return viaRequest(address, address);
    let url = null;
    try { url = new URL(address, document.baseURI); } catch (e) { url = null; }
    const method = String((options && options.method) || (request && request.method) || "GET").toUpperCase();
    if (url && (url.protocol === "http:" || url.protocol === "https:") && method === "GET") {
      let via = loads + "?a=" + encodeURIComponent(url.href);
      if (movie) via += "&r=" + encodeURIComponent(movie);
      else movie = url.href;
      return viaRequest(via, url.href);
    }
    return pageFetch.apply(this, arguments);
  };
  // When the emulator cannot play (the movie is not found, or it cannot run it) it shows a page
  // of its own, in English, in the player's shadow tree; the player area shows a short note of the
  // program's instead. The shadow trees the emulator makes are watched from their start.
  const note = "%3";
  const showFailure = (shadow) => {
    if (shadow.querySelector("#lanyingmi-failure")) return;
    const style = document.createElement("style");
    style.textContent = "#panic, #message-overlay { display: none !important; }" +
      "#lanyingmi-failure { position: absolute; inset: 0; z-index: 2147483647; display: flex;" +
      " align-items: center; justify-content: center; background: #000; color: #fff;" +
      " font: 16px 'Microsoft YaHei', 'WenQuanYi Micro Hei', 'Noto Sans CJK SC', sans-serif; }";
    const text = document.createElement("div");
    text.id = "lanyingmi-failure";
    text.textContent = note;
    shadow.append(style, text);
  };
  const attachShadow = Element.prototype.attachShadow;
  Element.prototype.attachShadow = function (init) {
    const shadow = attachShadow.call(this, init);
    playerShadows.add(shadow);
    new MutationObserver(() => {
      if (shadow.querySelector("#panic, #message-overlay")) showFailure(shadow);
    }).observe(shadow, { childList: true, subtree: true });
    return shadow;
  };
})();)JS")
        .arg(schemeRoot() + kEmulatorPath, schemeRoot() + kNetPath, QStringLiteral("视频加载失败，请换一个网站或稍后再试"));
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
// once. It is the player's own, kept in memory only: nothing the player pages set (cookies, cache,
// storage) is written to disk or shared with any other web view of the process.
struct PlayerProfile {
    QWebEngineProfile *profile = new QWebEngineProfile(qApp);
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
    browsermodule::hideWhileCovered(view);
    return view;
}

// A view made ahead of the first play, its page process already running; the next browser the
// program asks for is this one.
QPointer<QWebEngineView> g_spareView;

} // namespace

// The module's plug-in object: what the program reaches through BrowserPlugin.
class BrowserModule : public QObject, public playback::BrowserPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LANYINGMI_BROWSER_PLUGIN_IID)
    Q_INTERFACES(playback::BrowserPlugin)

public:
    QWidget *createBrowser(QWidget *parent) override {
        if (g_spareView) {
            QWebEngineView *view = g_spareView;
            g_spareView.clear();
            view->setParent(parent);
            return view;
        }
        return newPlayerView(parent);
    }

    // The blank page has the emulator's scripts, as every player page. The view is destroyed
    // with the application's last windows if no play ever takes it.
    QWidget *warmUp() override {
        if (!g_spareView) {
            g_spareView = newPlayerView(nullptr);
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, g_spareView, [] { delete g_spareView.data(); });
            g_spareView->load(QUrl(schemeRoot() + kBlankPath));
        }
        return g_spareView;
    }

    void setPageFetch(pagefetch::Fetch fetch) override { g_fetch = fetch; }

    void showFile(QWidget *browser, const QString &file) override {
        auto *view = qobject_cast<QWebEngineView *>(browser);
        if (!view)
            return;
        view->setProperty(kShownFileProperty, file);
        view->load(playerProfile().handler->addressOf(file));
    }

    QString shownFile(QWidget *browser) const override {
        return browser ? browser->property(kShownFileProperty).toString() : QString();
    }

    void setMoviePlaying(QWidget *browser, std::optional<bool> playing,
                         std::function<void(std::optional<bool>)> done) override {
        auto *view = qobject_cast<QWebEngineView *>(browser);
        if (!view) {
            if (done)
                done(std::nullopt);
            return;
        }
        // The emulator puts its player element where the page's embed or object was; its pause
        // keeps the sound and the picture where they are, and its play goes on from there.
        const QString want = playing ? (*playing ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null");
        const QString script = QStringLiteral(R"JS((() => {
  const player = document.querySelector("ruffle-embed, ruffle-object, ruffle-player");
  if (!player || typeof player.pause !== "function") return null;
  const play = %1 === null ? !player.isPlaying : %1;
  if (play) player.play(); else player.pause();
  return !!player.isPlaying;
})())JS").arg(want);
        view->page()->runJavaScript(script, QWebEngineScript::MainWorld, [done](const QVariant &result) {
            if (done)
                done(result.typeId() == QMetaType::Bool ? std::optional<bool>(result.toBool()) : std::nullopt);
        });
    }
};

#include "BrowserModule.moc"
