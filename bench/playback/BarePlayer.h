#pragma once
// What the playback benchmarks compare the mini player with: a bare QWebEngineView with the same
// flash emulator injected, loading the same player page served over http from the simulator's
// player host (PlayerPages.h), as a web page would be. And a watch on the emulator's own error
// reports, so that a figure never times a page whose emulator failed to start.

#include "PlayerPages.h"

#include <QRect>
#include <QString>

#include <memory>

class QWebEnginePage;
class QWebEngineView;

namespace benchplay {

// A bare web view at `geometry`, with the emulator injected (configured as the program configures
// it) unless `withEmulator` is false; shown.
std::unique_ptr<QWebEngineView> bareView(bool withEmulator, const QRect &geometry);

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
