#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <optional>

#ifdef _WIN32
#include <QLocalServer>
#include <QLocalSocket>
#else
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace app {
namespace {

// What a later copy sends, and what the first answers once it has come to the front: one line each.
constexpr char kRaiseRequest[] = "raise\n";
constexpr char kRaisedAnswer[] = "ok\n";
constexpr qsizetype kLongestLine = 64;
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

} // namespace

#ifdef _WIN32

class SingleInstance::Listener {
public:
    explicit Listener(SingleInstance &owner) : owner_(owner) {
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        QObject::connect(&server_, &QLocalServer::newConnection, &owner, [this] { take(); });
    }
    bool listen(const QString &name) {
        QLocalServer::removeServer(name);
        return server_.listen(name);
    }

private:
    void take() {
        while (QLocalSocket *socket = server_.nextPendingConnection()) {
            socket->setReadBufferSize(kLongestLine);
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            const auto read = [this, socket] {
                if (socket->canReadLine()) {
                    socket->write(owner_.answer(socket->readLine(kLongestLine)));
                    socket->disconnectFromServer();
                } else if (socket->bytesAvailable() >= kLongestLine) {
                    socket->abort(); // no request is this long
                }
            };
            QObject::connect(socket, &QLocalSocket::readyRead, &owner_, read);
            read(); // what arrived before the connection was taken
        }
    }

    SingleInstance &owner_;
    QLocalServer server_;
};

namespace {
std::optional<QByteArray> ask(const QString &name, const QByteArray &request, const QDeadlineTimer &deadline) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(500))
        return std::nullopt;
    socket.write(request);
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired())
        socket.waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)));
    if (!socket.canReadLine())
        return std::nullopt;
    return socket.readLine(kLongestLine);
}
} // namespace

#else

namespace {

// A socket address for `path`; none when the path is too long for one.
std::optional<sockaddr_un> socketAddress(const QString &path) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.isEmpty() || static_cast<std::size_t>(bytes.size()) >= sizeof(address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return address;
}

// Waits until `fd` is ready for `events`, at most `ms` milliseconds.
bool ready(int fd, short events, int ms) {
    pollfd watched{fd, events, 0};
    int result;
    do
        result = ::poll(&watched, 1, ms);
    while (result < 0 && errno == EINTR);
    return result > 0;
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::optional<QByteArray> ask(const QString &path, const QByteArray &request, const QDeadlineTimer &deadline) {
    const auto address = socketAddress(path);
    if (!address)
        return std::nullopt;
    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0)
        return std::nullopt;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) != 0 &&
        !((errno == EAGAIN || errno == EINPROGRESS) && ready(socket.get(), POLLOUT, 500)))
        return std::nullopt;
    if (::send(socket.get(), request.constData(), static_cast<std::size_t>(request.size()), MSG_NOSIGNAL) !=
        request.size())
        return std::nullopt;
    // Only the answer counts: a copy that is ending takes no request, and then this one runs.
    QByteArray line;
    while (!line.contains('\n') && line.size() < kLongestLine && !deadline.hasExpired()) {
        if (!ready(socket.get(), POLLIN, static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000))))
            continue;
        char piece[kLongestLine];
        const ssize_t got = ::recv(socket.get(), piece, sizeof(piece), 0);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            return std::nullopt;
        if (got > 0)
            line.append(piece, got);
    }
    if (!line.contains('\n'))
        return std::nullopt;
    return line;
}

} // namespace

class SingleInstance::Listener {
public:
    explicit Listener(SingleInstance &owner) : owner_(owner) {}
    ~Listener() {
        clients_.clear();
        notifier_.reset();
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(path_.constData());
        }
    }
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    bool listen(const QString &path) {
        const auto address = socketAddress(path);
        if (!address)
            return false;
        path_ = QFile::encodeName(path);
        // A socket a killed copy left behind would refuse the name.
        ::unlink(path_.constData());
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd_ < 0)
            return false;
        // Only this user may ask (the folder may be the shared temporary one).
        const mode_t previous = ::umask(0077);
        const bool bound = ::bind(fd_, reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) == 0;
        ::umask(previous);
        if (!bound || ::listen(fd_, 8) != 0) {
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, &owner_, [this] { take(); });
        return true;
    }

private:
    // One later copy's connection: its request line as it arrives.
    struct Client {
        explicit Client(int fd) : fd(fd), notifier(new QSocketNotifier(fd, QSocketNotifier::Read)) {}
        ~Client() {
            // Never deleted inside its own signal: the connection may end from there.
            notifier->setEnabled(false);
            notifier->deleteLater();
            ::close(fd);
        }
        Client(const Client &) = delete;
        Client &operator=(const Client &) = delete;
        int fd;
        QSocketNotifier *notifier;
        QByteArray line;
    };

    void take() {
        while (true) {
            const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0)
                return;
            auto client = std::make_shared<Client>(fd);
            clients_.push_back(client);
            QObject::connect(client->notifier, &QSocketNotifier::activated, &owner_,
                             [this, weak = std::weak_ptr<Client>(client)] {
                                 if (const auto c = weak.lock())
                                     read(*c);
                             });
        }
    }

    void read(Client &client) {
        char piece[kLongestLine];
        const ssize_t got = ::recv(client.fd, piece, sizeof(piece), 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (got > 0)
            client.line.append(piece, got);
        if (got > 0 && client.line.contains('\n')) {
            const QByteArray answer = owner_.answer(client.line.left(client.line.indexOf('\n') + 1));
            // A few bytes to a fresh socket always fit its buffer.
            [[maybe_unused]] const ssize_t sent =
                ::send(client.fd, answer.constData(), static_cast<std::size_t>(answer.size()), MSG_NOSIGNAL);
        } else if (got > 0 && client.line.size() < kLongestLine) {
            return; // the rest of the line is on its way
        }
        // Answered, gone, or longer than any request: the connection ends.
        std::erase_if(clients_, [&client](const std::shared_ptr<Client> &c) { return c.get() == &client; });
    }

    SingleInstance &owner_;
    int fd_ = -1;
    QByteArray path_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<std::shared_ptr<Client>> clients_;
};

#endif

SingleInstance::SingleInstance(const QString &key)
    : socketName_(
#ifdef _WIN32
          meetingName(key) // a pipe name
#else
          QDir(meetingFolder()).filePath(meetingName(key))
#endif
          ),
      lock_(QDir(meetingFolder()).filePath(meetingName(key) + QStringLiteral(".lock"))) {
    // A lock is stale only when the copy that holds it is gone, however long it has run.
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

QByteArray SingleInstance::answer(const QByteArray &request) {
    if (request != kRaiseRequest)
        return {};
    emit activationRequested();
    return kRaisedAnswer;
}

void SingleInstance::stopListening() { listener_.reset(); }

SingleInstance::Outcome SingleInstance::becomeFirst() {
    listener_ = std::make_unique<Listener>(*this);
    // Without its socket this copy still runs; later copies then wait for it to end.
    if (!listener_->listen(socketName_))
        listener_.reset();
    return Outcome::First;
}

SingleInstance::Outcome SingleInstance::claim() {
    if (lock_.tryLock(0))
        return becomeFirst();
    // A folder where no lock can be made guards nothing: the program runs as it did before.
    if (lock_.error() != QLockFile::LockFailedError)
        return Outcome::First;

    const QDeadlineTimer deadline(kHandOverMs);
    while (!deadline.hasExpired()) {
        if (ask(socketName_, kRaiseRequest, deadline) == QByteArray(kRaisedAnswer))
            return Outcome::HandedOver;
        // The copy that held the lock may be ending, or have ended: then this one runs.
        if (lock_.tryLock(0))
            return becomeFirst();
        QThread::msleep(50);
    }
    return Outcome::Unreachable;
}

} // namespace app
