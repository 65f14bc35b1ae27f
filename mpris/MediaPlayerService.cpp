/*
 * Publishes the program as an MPRIS player on a D-Bus connection. Two adaptors attached to the
 * service object export its properties and methods. Property reads come straight from the
 * service's state, and method calls are queued to the owner's handlers. The owner sets the title,
 * step availability and play state through setTrack() and setPlaying(). Once a bus name is held,
 * these announce what changed with a PropertiesChanged signal.
 */
#include "mpris/MediaPlayerService.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>

namespace mpris {
namespace {

constexpr const char *kPlayerInterface = "org.mpris.MediaPlayer2.Player";

// Calls a handler once the bus call has been answered.
void later(MediaPlayerService *service, const std::function<void()> &handler) {
    // The queued call runs from the service's event loop after the bus method has returned; an
    // empty handler queues nothing.
    if (handler)
        QMetaObject::invokeMethod(service, handler, Qt::QueuedConnection);
}

// org.mpris.MediaPlayer2: who the player is. It cannot be quit from outside, only raised.
class RootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)

public:
    // Parented to the service, so Qt deletes it with the service; registerObject with
    // ExportAdaptors exposes it on the bus.
    explicit RootAdaptor(MediaPlayerService *service) : QDBusAbstractAdaptor(service), service_(service) {}

    bool canQuit() const { return false; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return service_->identity(); }
    QString desktopEntry() const { return service_->desktopEntry(); }
    // Backs both the URI scheme list and the MIME type list, each read as empty.
    QStringList none() const { return {}; }

public slots:
    void Raise() { later(service_, service_->handlers().raise); }
    // Does nothing, matching CanQuit reading false.
    void Quit() {}

private:
    MediaPlayerService *service_;
};

// org.mpris.MediaPlayer2.Player: the episode as the track, the step buttons as next and previous,
// pause and resume. There is no seeking: the player page's movie keeps its own position.
class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ one WRITE ignoreDouble)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ one WRITE ignoreDouble)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ one)
    Q_PROPERTY(double MaximumRate READ one)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ no)
    Q_PROPERTY(bool CanControl READ yes)

public:
    explicit PlayerAdaptor(MediaPlayerService *service) : QDBusAbstractAdaptor(service), service_(service) {}

    QString playbackStatus() const { return service_->playbackStatus(); }
    QVariantMap metadata() const { return service_->metadata(); }
    // Rate, MinimumRate, MaximumRate and Volume all read 1.0, and writes to Rate and Volume are
    // dropped.
    double one() const { return 1.0; }
    void ignoreDouble(double) {}
    // Reads 0 at all times, in line with CanSeek reading false.
    qlonglong position() const { return 0; }
    bool canGoNext() const { return service_->canGoNext(); }
    bool canGoPrevious() const { return service_->canGoPrevious(); }
    bool yes() const { return true; }
    bool no() const { return false; }

public slots:
    void Next() { later(service_, service_->handlers().next); }
    void Previous() { later(service_, service_->handlers().previous); }
    void Pause() { later(service_, service_->handlers().pause); }
    void PlayPause() { later(service_, service_->handlers().playPause); }
    // Stop asks the owner to pause, through the same handler as Pause.
    void Stop() { later(service_, service_->handlers().pause); }
    void Play() { later(service_, service_->handlers().play); }
    // Seeking, setting a position and opening an address are accepted and ignored.
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath &, qlonglong) {}
    void OpenUri(const QString &) {}

signals:
    void Seeked(qlonglong position);

private:
    MediaPlayerService *service_;
};

} // namespace

MediaPlayerService::MediaPlayerService(QString identity, QString desktopEntry, Handlers handlers, QObject *parent)
    : QObject(parent), identity_(std::move(identity)), desktopEntry_(std::move(desktopEntry)),
      handlers_(std::move(handlers)) {
    // Created here so they are in place before publish() registers the object with ExportAdaptors.
    new RootAdaptor(this);
    new PlayerAdaptor(this);
}

// Gives up the bus name and the object path before the object goes away.
MediaPlayerService::~MediaPlayerService() { unpublish(); }

bool MediaPlayerService::publish(const QDBusConnection &bus, const QString &name) {
    // Drops any earlier registration first, so publishing twice leaves one name.
    unpublish();
    if (!bus.isConnected())
        return false;
    // Kept before registering so that unpublish() and announce() use the same connection.
    bus_ = bus;
    if (!bus_.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportAdaptors))
        return false;
    // The plain name, or, while another program holds it, one of this process's own.
    const QString plain = QString::fromLatin1(kServicePrefix) + name;
    // With name "player" and pid 4321, the service tries "org.mpris.MediaPlayer2.player" first,
    // then "org.mpris.MediaPlayer2.player.instance4321".
    for (const QString &candidate :
         {plain, plain + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid())}) {
        if (bus_.registerService(candidate)) {
            serviceName_ = candidate;
            return true;
        }
    }
    // When neither name was free, the object is withdrawn and serviceName_ stays empty, so
    // announce() sends nothing.
    bus_.unregisterObject(QString::fromLatin1(kObjectPath));
    return false;
}

void MediaPlayerService::unpublish() {
    // Nothing to undo when never published or already unpublished.
    if (!bus_.isConnected())
        return;
    if (!serviceName_.isEmpty())
        bus_.unregisterService(std::exchange(serviceName_, QString()));
    bus_.unregisterObject(QString::fromLatin1(kObjectPath));
    // A connection with an empty name is not connected, so a second unpublish() returns at once.
    bus_ = QDBusConnection(QString());
}

QVariantMap MediaPlayerService::metadata() const {
    // No title means no track, so the map is empty.
    if (title_.isEmpty())
        return {};
    // The track id path ends in track_, so each new title gets a fresh id; the third title set
    // ends in /3.
    return {
        {QStringLiteral("mpris:trackid"),
         QVariant::fromValue(QDBusObjectPath(QStringLiteral("/net/lanyingmi/track/%1").arg(track_)))},
        {QStringLiteral("xesam:title"), title_},
    };
}

QString MediaPlayerService::playbackStatus() const {
    if (title_.isEmpty())
        return QStringLiteral("Stopped");
    return playing_ ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

void MediaPlayerService::setTrack(const QString &title, bool canGoPrevious, bool canGoNext) {
    QVariantMap changed;
    // Only a changed title counts as a new track; the same title again keeps the id and the play
    // state.
    if (title != title_) {
        const QString statusBefore = playbackStatus();
        title_ = title;
        ++track_;
        // A new page starts its movie by itself.
        playing_ = true;
        changed.insert(QStringLiteral("Metadata"), metadata());
        // Going from no title to a first one moves the status from Stopped to Playing, and that is
        // sent. Going from one title to the next while playing keeps Playing, and the status is
        // not sent.
        if (playbackStatus() != statusBefore)
            changed.insert(QStringLiteral("PlaybackStatus"), playbackStatus());
    }
    // std::exchange stores the new value and returns the old one, so each flag is reported only
    // when it flips.
    if (canGoPrevious != std::exchange(canGoPrevious_, canGoPrevious))
        changed.insert(QStringLiteral("CanGoPrevious"), canGoPrevious);
    if (canGoNext != std::exchange(canGoNext_, canGoNext))
        changed.insert(QStringLiteral("CanGoNext"), canGoNext);
    announce(changed);
}

void MediaPlayerService::setPlaying(bool playing) {
    const QString before = playbackStatus();
    playing_ = playing;
    // While no title is set the status stays Stopped, so a change of playing_ alone announces
    // nothing.
    if (playbackStatus() != before)
        announce({{QStringLiteral("PlaybackStatus"), playbackStatus()}});
}

void MediaPlayerService::announce(const QVariantMap &changed) {
    // Sent only while a bus name is held; an empty change list sends nothing.
    if (changed.isEmpty() || serviceName_.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The PropertiesChanged arguments are the interface name, the changed values and an empty list
    // of invalidated properties.
    signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
    bus_.send(signal);
}

} // namespace mpris

#include "MediaPlayerService.moc"
