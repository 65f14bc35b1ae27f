#pragma once
// The player pages the playback benchmarks load on the simulator's player host: the page the
// mini player writes for an episode, served as a web page, and the same page with the flash
// emulator loaded by its own script tags, as a browser gets it. Needs no web engine.

#include <QString>
#include <QUrl>

namespace servicesim {
class Simulator;
}

namespace benchplay {

// The simulator, routed for every host, its player movies for episodes 12 and 13 made ahead (their
// making is the simulator's, not a play's), and the pages for those episodes and the emulator's
// files on the player host.
servicesim::Simulator &startSimulator();

// The player page of Japanese episode 12 or 13 on the player host.
QUrl benchPage(int episode);

// The same page as a browser gets it: the emulator loaded by the page's own script tags, with the
// configuration below, from the player host.
QUrl browserPage(int episode);

// The emulator's configuration, as the program configures it, with its files on the player host.
QString emulatorConfigScript();

} // namespace benchplay
