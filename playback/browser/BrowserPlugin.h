#pragma once
// The browser module's face to the program: the program loads the module with QPluginLoader the
// first time a browser is wanted and talks to it only through this interface, so that nothing of
// the web engine is linked into the program itself.

#include "playback/browser/PageFetch.h"

#include <QString>
#include <QWidget>
#include <QtPlugin>

#include <functional>
#include <optional>

namespace playback {

class BrowserPlugin {
public:
    virtual ~BrowserPlugin() = default;

    // A new player view (refuses new windows, opens no context menu), or the one made ahead by
    // warmUp().
    virtual QWidget *createBrowser(QWidget *parent) = 0;
    // Starts the web engine with a player view nobody sees yet, showing the blank page, and
    // answers that view (its loadFinished tells when the engine is warm).
    virtual QWidget *warmUp() = 0;
    // The program's fetch, which the emulator's loads from the web go through.
    virtual void setPageFetch(pagefetch::Fetch fetch) = 0;
    // Shows a local page file in a view made by createBrowser, through the module's own scheme.
    virtual void showFile(QWidget *browser, const QString &file) = 0;
    // The local file a view was last told to show, or an empty text.
    virtual QString shownFile(QWidget *browser) const = 0;
    // Pauses (false) or resumes (true) the emulated movie of a view's page, or turns it the other
    // way when `playing` is empty. `done` is called on the GUI thread with whether the movie plays
    // now, or with nothing when the page holds no emulated movie (still loading, or no flash).
    virtual void setMoviePlaying(QWidget *browser, std::optional<bool> playing,
                                 std::function<void(std::optional<bool>)> done) = 0;
};

} // namespace playback

#define LANYINGMI_BROWSER_PLUGIN_IID "lanyingmi.BrowserPlugin/2"
Q_DECLARE_INTERFACE(playback::BrowserPlugin, LANYINGMI_BROWSER_PLUGIN_IID)
