#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>

namespace app {
namespace {

// What a later copy sends, and what the first answers once it has come to the front: one line each.
constexpr char kRaiseRequest[] = "raise\n";
constexpr char kRaisedAnswer[] = "ok\n";
constexpr qint64 kLongestRequest = 64;
// How long a later copy tries to reach the first: it listens from its first moments, but on a busy
// machine those moments may be long.
constexpr int kHandOverMs = 20000;

// Where the lock and the socket live: the user's runtime folder, private to the user, or else the
// temporary folder.
QString meetingFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    return QDir::tempPath();
}

QString meetingName(const QString &key) {
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("lanyingmi-") + QString::fromLatin1(digest.left(24));
}

QString serverNameFor(const QString &name) {
#ifdef _WIN32
    return name; // a pipe name
#else
    return QDir(meetingFolder()).filePath(name);
#endif
}

} // namespace

SingleInstance::SingleInstance(const QString &key)
    : serverName_(serverNameFor(meetingName(key))),
      lock_(QDir(meetingFolder()).filePath(meetingName(key) + QStringLiteral(".lock"))) {
    // A lock is stale only when the copy that holds it is gone, however long it has run.
    lock_.setStaleLockTime(0);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::askToComeToFront(const QDeadlineTimer &deadline) const {
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(500))
        return false;
    socket.write(kRaiseRequest);
    // Only the answer counts: a copy that is ending takes no request, and then this one runs.
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired())
        socket.waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)));
    return socket.canReadLine() && socket.readLine(kLongestRequest) == kRaisedAnswer;
}

void SingleInstance::stopListening() { server_.close(); }

SingleInstance::Outcome SingleInstance::claim() {
    const auto listen = [this] {
        // A socket a killed copy left behind would refuse the name.
        QLocalServer::removeServer(serverName_);
        server_.listen(serverName_);
        return Outcome::First;
    };
    if (lock_.tryLock(0))
        return listen();
    // A folder where no lock can be made guards nothing: the program runs as it did before.
    if (lock_.error() != QLockFile::LockFailedError)
        return Outcome::First;

    const QDeadlineTimer deadline(kHandOverMs);
    while (!deadline.hasExpired()) {
        if (askToComeToFront(deadline))
            return Outcome::HandedOver;
        // The copy that held the lock may be ending, or have ended: then this one runs.
        if (lock_.tryLock(0))
            return listen();
        QThread::msleep(50);
    }
    return Outcome::Unreachable;
}

void SingleInstance::onConnection() {
    while (QLocalSocket *socket = server_.nextPendingConnection()) {
        socket->setReadBufferSize(kLongestRequest);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto read = [this, socket] {
            if (socket->canReadLine()) {
                if (socket->readLine(kLongestRequest) == kRaiseRequest) {
                    emit activationRequested();
                    socket->write(kRaisedAnswer);
                    socket->flush();
                }
                socket->disconnectFromServer();
            } else if (socket->bytesAvailable() >= kLongestRequest) {
                socket->abort(); // no request is this long
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        read(); // what arrived before the connection was taken
    }
}

} // namespace app
