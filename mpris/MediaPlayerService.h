#pragma once
// A media player on the session bus as the desktop's media controls expect one (the
// org.mpris.MediaPlayer2 interfaces at /org/mpris/MediaPlayer2): the media keys, the panel's
// player applet and `playerctl` find it there. What it shows is set by its owner; what the desktop
// asks of it goes to the owner's handlers, each called later from the event loop, never inside the
// bus call, so that a handler may open a message box while the caller has its answer.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace mpris {

// What the desktop can ask the player to do. Any of them may be empty: that request does nothing.
struct Handlers {
    std::function<void()> next;
    std::function<void()> previous;
    std::function<void()> raise;
    // Pause, resume or toggle the movie; the owner reports the outcome with setPlaying.
    std::function<void()> pause;
    std::function<void()> play;
    std::function<void()> playPause;
};

class MediaPlayerService : public QObject {
    Q_OBJECT
public:
    // The bus name's prefix; a second program on the same bus adds ".instance<pid>".
    static constexpr const char *kServicePrefix = "org.mpris.MediaPlayer2.";
    static constexpr const char *kObjectPath = "/org/mpris/MediaPlayer2";

    MediaPlayerService(QString identity, QString desktopEntry, Handlers handlers, QObject *parent = nullptr);
    // Leaves the bus.
    ~MediaPlayerService() override;

    // Joins `bus` under "org.mpris.MediaPlayer2.<name>"; false when there is no bus or the object
    // cannot be registered (the program plays on without it).
    bool publish(const QDBusConnection &bus, const QString &name);
    void unpublish();
    // The bus name taken, or an empty text while not published.
    QString serviceName() const { return serviceName_; }

    // The track: its title, and whether there is an episode before and after it.
    void setTrack(const QString &title, bool canGoPrevious, bool canGoNext);
    void setPlaying(bool playing);

    // What the interfaces answer, read by the adaptors.
    const QString &identity() const { return identity_; }
    const QString &desktopEntry() const { return desktopEntry_; }
    const Handlers &handlers() const { return handlers_; }
    QVariantMap metadata() const;
    QString playbackStatus() const;
    bool canGoPrevious() const { return canGoPrevious_; }
    bool canGoNext() const { return canGoNext_; }

private:
    // Tells the bus which of the player's properties changed.
    void announce(const QVariantMap &changed);

    QString identity_;
    QString desktopEntry_;
    Handlers handlers_;
    QString title_;
    bool canGoPrevious_ = false;
    bool canGoNext_ = false;
    bool playing_ = true;
    int track_ = 0; // numbers the tracks' object paths, one per title shown
    QDBusConnection bus_{QString()};
    QString serviceName_;
};

} // namespace mpris
