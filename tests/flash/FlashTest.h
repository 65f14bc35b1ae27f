#pragma once
// A started main window whose service hosts, the player hosts included, go to the in-process
// simulator, and helpers that play an episode the way a user does: through the widgets.

#include "SimulatedMainWindowFixture.h"
#include "Simulator.h"

#include <QImage>
#include <QString>

class QWebEngineView;

namespace flashtest {

servicesim::Simulator &simulator();

// Widgets of the program by object name.
QWidget *child(QWidget *root, const char *name);
// The open mini player window, or nullptr.
QWidget *miniPlayer();
// The web view behind a browser widget the program made.
QWebEngineView *webView(QWidget *browser);

// What the browser shows, as the window system has it on screen.
QImage grabArea(QWidget *browser);
// Saves grabArea(browser) as `name`.png into the folder FLASH_SHOTS_DIR names, when it names one.
void saveShot(QWidget *browser, const char *name);
// Two grabs a second apart until they differ (the video plays) or `timeoutMs` passes.
bool playsVideo(QWidget *browser, int timeoutMs = 45000);
// True when no menu or other popup is open.
bool noMenuOpen();
// A right click in the middle of the browser's render widget, as the mouse does it, and the
// context menu request that follows it.
void rightClick(QWidget *browser, Qt::KeyboardModifiers modifiers = {});
// True when the emulator's own context menu is open in the page.
bool emulatorMenuOpen(QWidget *browser);

// Runs script in the page's own world and waits for its result (a promise is awaited).
QVariant runInPage(QWidget *browser, const QString &script, int timeoutMs = 10000);

class FlashTest : public SimulatedMainWindowTest {
protected:

    // The main window's audio list: 0 Japanese, 1 Mandarin.
    void chooseAudio(int index);
    // A left click on episode row `row` (0-based) of the main list.
    void clickEpisode(int row);
    // Presses "播放" and answers the mini player it opened.
    QWidget *play();
    // Chooses a site (0 Sohu, 1 LeTV, 2 iQiyi) in the mini player's site list.
    void chooseSite(QWidget *player, int index);
    // Chooses the audio, clicks the row, presses "播放" and chooses the site: answers the mini
    // player's browser, or null when no mini player opened.
    QWidget *playOnSite(int audio, int row, int site);
    // Warms the browser up as start-up does and answers the browser it made ahead, now a child of
    // `holder`; null when the warm-up did not end.
    static QWidget *browserMadeAhead(QWidget *holder);
};

} // namespace flashtest
