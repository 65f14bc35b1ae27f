#pragma once
// The embedded browser, seen from the program: a widget made by the browser module, which is
// loaded the first time a browser is made, never at start-up. Its pages play their flash content
// in the emulator the module injects.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace net {
struct Route;
}

namespace playback {

// What the embedded browser needs settled before the application object is made (it cannot be
// changed later): the web engine's sandbox off when running as root, which it refuses otherwise,
// and OpenGL contexts shared with the engine, without which it fails as it starts. Where the
// machine has no graphics device, the window system is told to offer no OpenGL at all: the shared
// context would otherwise be a software renderer started with the application object at every
// start (about 110 ms and 57 MB more on such a machine) for an engine that refuses WebGL on it and
// composites in software either way; the browser module then draws its views in software.
// It also makes every environment variable the engine's start writes (its switches, from the
// route table as it stands; loading the module sets them again): called first thing, while the
// program has no other thread that could be reading the environment as a variable is added.
void prepareBrowserBeforeApplication();
// Takes back, once the application object is made, what only its start needed, so that programs
// started from here (the system's browser, the updated program) find the environment as it was.
void restoreEnvironmentAfterApplication();

// A new browser widget (a web view that refuses new windows and opens no context menu), or
// nullptr when the browser module cannot be loaded. GUI thread only.
QWidget *createBrowser(QWidget *parent);
// Loads the browser module and starts the web engine with a browser made ahead of time, which
// the next createBrowser hands out: the first play then finds the engine running. `warmed` is
// called on the GUI thread once the engine has shown its first (blank) page, or at once when the
// module is missing. GUI thread only.
void warmUpBrowser(const std::function<void()> &warmed = {});
// Shows `address` in a browser made by createBrowser. A local file (the player page) is shown
// through the module's own scheme, which gives the page no access to other local files. Its
// signal loadFinished(bool) tells when the page has loaded.
void browserLoad(QWidget *browser, const QUrl &address);
// The local file a browser was last told to show, or an empty text.
QString browserShownFile(QWidget *browser);
// Pauses (false) or resumes (true) the flash movie of a browser's page, or turns it the other way
// when `playing` is empty; `done` learns whether it plays now, or nothing when the page has no
// emulated movie. GUI thread only.
void setBrowserMoviePlaying(QWidget *browser, std::optional<bool> playing,
                            const std::function<void(std::optional<bool>)> &done);

// The web engine's switches: a user's own (QTWEBENGINE_CHROMIUM_FLAGS as the program found it)
// with the program's added, and the host rules when there are any. Features the program turns on
// or off join the lists of the user's switches of the same name.
QByteArray webEngineSwitches(const QByteArray &userSwitches, const std::string &hostRules);

// The web engine's host rules ("MAP host address:port, ...") for a route table; empty for none.
// Routes of the secure port are left out: the players are fetched over http.
std::string browserHostRules(const std::vector<net::Route> &routes);

} // namespace playback
