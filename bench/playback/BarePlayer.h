#pragma once
// What the playback benchmarks compare the mini player with: a bare QWebEngineView with the same
// flash emulator injected, loading the same player page served over http from the simulator's
// player host, as a web page would be. And a watch on the emulator's own error reports, so that a
// figure never times a page whose emulator failed to start.

#include <QRect>
#include <QString>
#include <QUrl>

#include <memory>

class QWebEnginePage;
class QWebEngineView;

namespace servicesim {
class Simulator;
}

namespace benchplay {

// The simulator, routed for every host, its player movies for episodes 12 and 13 made ahead (their
// making is the simulator's, not a play's), and the bare view's pages for those episodes and the
// emulator's files on the player host.
servicesim::Simulator &startSimulator();

// A bare web view at `geometry`, with the emulator injected (configured as the program configures
// it) unless `withEmulator` is false; shown.
std::unique_ptr<QWebEngineView> bareView(bool withEmulator, const QRect &geometry);

// The player page of Japanese episode 12 or 13 on the player host.
QUrl benchPage(int episode);

// The same page as a browser gets it: the emulator loaded by the page's own script tags, with the
// configuration the bare view injects, from the player host.
QUrl browserPage(int episode);

// Whether the emulator in `page` plays its movie within 30 seconds (its code and WebAssembly
// loaded, the movie started), handling events meanwhile.
bool emulatorPlays(QWebEnginePage *page);

// Watches the program's log for the emulator's reports that its code or WebAssembly did not load
// (the web engine logs a page's console there), from its construction to its destruction.
class EmulatorFailureWatch {
public:
    EmulatorFailureWatch();
    ~EmulatorFailureWatch();
    EmulatorFailureWatch(const EmulatorFailureWatch &) = delete;
    EmulatorFailureWatch &operator=(const EmulatorFailureWatch &) = delete;

    // The first such report; empty when there was none.
    static QString firstFailure();
};

} // namespace benchplay
