// The media player on the bus as the desktop sees it: a private bus daemon, the program's service
// on one connection, and gdbus (the desktop's own command-line client) asking and calling.

#include "TestSupport.h"
#include "mpris/MediaPlayerService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

using mpris::MediaPlayerService;
using testsupport::waitUntil;

// A bus daemon of the test's own, ended with it.
class PrivateBus {
public:
    PrivateBus() {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        waitUntil([&] { return daemon_.canReadLine() || daemon_.state() == QProcess::NotRunning; }, 30000);
        address_ = QString::fromUtf8(daemon_.readLine().trimmed());
    }
    ~PrivateBus() {
        for (const QString &name : names_)
            QDBusConnection::disconnectFromBus(name);
        daemon_.kill();
        daemon_.waitForFinished();
    }
    const QString &address() const { return address_; }
    // A connection of its own to the bus, as a second program would have.
    QDBusConnection connect(const QString &name) {
        names_.append(name);
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

// Starts gdbus on the private bus; the test waits for it without blocking the event loop the
// service answers from.
void startGdbus(QProcess &process, const PrivateBus &bus, const QStringList &arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("gdbus"), arguments);
}

// gdbus's output, or "failed: ..." when it did not succeed.
QString gdbus(const PrivateBus &bus, const QStringList &arguments) {
    QProcess process;
    startGdbus(process, bus, arguments);
    waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QStringList callArguments(const QString &service, const QString &method, const QStringList &extra = {}) {
    return QStringList{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), service,
                       QStringLiteral("--object-path"), QStringLiteral("/org/mpris/MediaPlayer2"),
                       QStringLiteral("--method"), method} +
           extra;
}

QString property(const PrivateBus &bus, const QString &service, const QString &interface, const QString &name) {
    return gdbus(bus, callArguments(service, QStringLiteral("org.freedesktop.DBus.Properties.Get"), {interface, name}));
}

class MediaPlayerServiceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(bus.address().isEmpty()) << "no bus daemon"; }

    std::unique_ptr<MediaPlayerService> publish(mpris::Handlers handlers = {}) {
        auto service = std::make_unique<MediaPlayerService>(QStringLiteral("岚影迷"),
                                                            QStringLiteral("net.lanyingmi.lanyingmi"), std::move(handlers));
        EXPECT_TRUE(service->publish(bus.connect(QStringLiteral("player%1").arg(++connections)), QStringLiteral("lanyingmi")));
        return service;
    }

    PrivateBus bus;
    int connections = 0;
};

TEST_F(MediaPlayerServiceTest, TheDesktopReadsWhoPlaysAndWhat) {
    auto service = publish();
    const QString name = service->serviceName();
    EXPECT_EQ(name, QStringLiteral("org.mpris.MediaPlayer2.lanyingmi"));
    const QString root = QStringLiteral("org.mpris.MediaPlayer2"), player = QStringLiteral("org.mpris.MediaPlayer2.Player");

    // Before any page: stopped, no track.
    EXPECT_EQ(property(bus, name, player, QStringLiteral("PlaybackStatus")), QStringLiteral("(<'Stopped'>,)"));
    service->setTrack(QStringLiteral("正在播放：第12集 守夜人"), true, false);

    const struct {
        QString interface, name, answer;
    } cases[] = {
        {root, QStringLiteral("Identity"), QStringLiteral("(<'岚影迷'>,)")},
        {root, QStringLiteral("DesktopEntry"), QStringLiteral("(<'net.lanyingmi.lanyingmi'>,)")},
        {root, QStringLiteral("CanRaise"), QStringLiteral("(<true>,)")},
        {root, QStringLiteral("CanQuit"), QStringLiteral("(<false>,)")},
        {player, QStringLiteral("PlaybackStatus"), QStringLiteral("(<'Playing'>,)")},
        {player, QStringLiteral("CanGoPrevious"), QStringLiteral("(<true>,)")},
        {player, QStringLiteral("CanGoNext"), QStringLiteral("(<false>,)")},
        {player, QStringLiteral("CanSeek"), QStringLiteral("(<false>,)")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(property(bus, name, c.interface, c.name), c.answer) << c.name.toStdString();
    const QString metadata = property(bus, name, player, QStringLiteral("Metadata"));
    EXPECT_TRUE(metadata.contains(QStringLiteral("'xesam:title': <'正在播放：第12集 守夜人'>"))) << metadata.toStdString();
    EXPECT_TRUE(metadata.contains(QStringLiteral("'mpris:trackid': <objectpath '/net/lanyingmi/track/"))) << metadata.toStdString();

    service->setPlaying(false);
    EXPECT_EQ(property(bus, name, player, QStringLiteral("PlaybackStatus")), QStringLiteral("(<'Paused'>,)"));
}

// Each request reaches its handler only after the caller has its answer: a handler that waits in
// a loop of its own (a message box) until the caller is done would otherwise never return.
TEST_F(MediaPlayerServiceTest, RequestsReachTheirHandlersAfterTheCallerIsAnswered) {
    QString called;
    QProcess *caller = nullptr;
    const auto handler = [&](const QString &what) {
        return [&, what] {
            called = what;
            QEventLoop box;
            QTimer::singleShot(30000, &box, &QEventLoop::quit);
            QObject::connect(caller, &QProcess::finished, &box, &QEventLoop::quit);
            if (caller->state() != QProcess::NotRunning)
                box.exec();
        };
    };
    auto service = publish({.next = handler(QStringLiteral("next")),
                            .previous = handler(QStringLiteral("previous")),
                            .raise = handler(QStringLiteral("raise")),
                            .pause = handler(QStringLiteral("pause")),
                            .play = handler(QStringLiteral("play")),
                            .playPause = handler(QStringLiteral("playPause"))});
    const struct {
        QString method, handler;
    } cases[] = {
        {QStringLiteral("org.mpris.MediaPlayer2.Player.Next"), QStringLiteral("next")},
        {QStringLiteral("org.mpris.MediaPlayer2.Player.Previous"), QStringLiteral("previous")},
        {QStringLiteral("org.mpris.MediaPlayer2.Raise"), QStringLiteral("raise")},
        {QStringLiteral("org.mpris.MediaPlayer2.Player.PlayPause"), QStringLiteral("playPause")},
        {QStringLiteral("org.mpris.MediaPlayer2.Player.Pause"), QStringLiteral("pause")},
        {QStringLiteral("org.mpris.MediaPlayer2.Player.Stop"), QStringLiteral("pause")},
        {QStringLiteral("org.mpris.MediaPlayer2.Player.Play"), QStringLiteral("play")},
    };
    for (const auto &c : cases) {
        called.clear();
        QProcess process;
        caller = &process;
        startGdbus(process, bus,
                   callArguments(service->serviceName(), c.method) + QStringList{QStringLiteral("--timeout"), QStringLiteral("20")});
        ASSERT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning && called == c.handler; }, 60000))
            << c.method.toStdString() << " called " << called.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << c.method.toStdString() << ": " << process.readAllStandardError().toStdString();
    }
}

// A panel applet follows the player by its change signals, as gdbus monitor shows them.
TEST_F(MediaPlayerServiceTest, TheDesktopIsToldWhatChanged) {
    auto service = publish();
    QProcess monitor;
    startGdbus(monitor, bus, {QStringLiteral("monitor"), QStringLiteral("--session"), QStringLiteral("--dest"),
                              service->serviceName(), QStringLiteral("--object-path"), QStringLiteral("/org/mpris/MediaPlayer2")});
    QString seen;
    const auto sees = [&](const QString &text, int timeoutMs = 60000) {
        return waitUntil([&] {
            seen += QString::fromUtf8(monitor.readAllStandardOutput());
            return seen.contains(text);
        }, timeoutMs);
    };
    ASSERT_TRUE(sees(QStringLiteral("Monitoring signals"))) << seen.toStdString();
    // gdbus asks the bus for the signals only after it prints that line: the track changes until a
    // change reaches it, however long the bus takes on a loaded machine.
    bool listening = false;
    for (int probe = 1; probe <= 120 && !listening; ++probe) {
        service->setTrack(QStringLiteral("准备%1").arg(probe), false, false);
        listening = sees(QStringLiteral("准备%1").arg(probe), 1000);
    }
    ASSERT_TRUE(listening) << seen.toStdString();

    service->setTrack(QStringLiteral("正在播放：第1集"), false, true);
    EXPECT_TRUE(sees(QStringLiteral("'xesam:title': <'正在播放：第1集'>"))) << seen.toStdString();
    EXPECT_TRUE(sees(QStringLiteral("'CanGoNext': <true>"))) << seen.toStdString();
    service->setPlaying(false);
    EXPECT_TRUE(sees(QStringLiteral("'PlaybackStatus': <'Paused'>"))) << seen.toStdString();
    // A new episode's page starts playing by itself.
    service->setTrack(QStringLiteral("正在播放：第2集"), true, true);
    EXPECT_TRUE(sees(QStringLiteral("'CanGoPrevious': <true>"))) << seen.toStdString();
    EXPECT_TRUE(sees(QStringLiteral("'PlaybackStatus': <'Playing'>"))) << seen.toStdString();
    monitor.kill();
    monitor.waitForFinished();
}

// A second program on the same bus takes a name of its own; a player that leaves frees its name.
TEST_F(MediaPlayerServiceTest, ASecondPlayerTakesItsOwnNameAndLeavingFreesIt) {
    auto first = publish();
    auto second = publish();
    EXPECT_EQ(first->serviceName(), QStringLiteral("org.mpris.MediaPlayer2.lanyingmi"));
    EXPECT_EQ(second->serviceName(),
              QStringLiteral("org.mpris.MediaPlayer2.lanyingmi.instance%1").arg(QCoreApplication::applicationPid()));
    QDBusConnection watcher = bus.connect(QStringLiteral("watcher"));
    const QString name = first->serviceName();
    first.reset();
    EXPECT_TRUE(waitUntil([&] { return !watcher.interface()->isServiceRegistered(name).value(); }));
    EXPECT_TRUE(watcher.interface()->isServiceRegistered(second->serviceName()).value());
}

} // namespace
