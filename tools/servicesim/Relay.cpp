#include "Relay.h"
#include "text/Text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace servicesim {
namespace {

constexpr size_t kMaxRequestHead = 1 << 20;
constexpr long long kMaxRequestBody = 64LL << 20;

// The lines of a header block, CR LF separated.
std::vector<std::string> headerLines(std::string_view block) {
    const std::vector<std::string_view> lines = text::splitLines(block);
    return {lines.begin(), lines.end()};
}

// A Content-Length value; 0 when there is none or it is no number.
long long contentLengthOf(const std::vector<std::string> &lines) {
    return text::decimalValue(headerIn(lines, "content-length")).value_or(0);
}

void setNoDelay(int fd) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

} // namespace

// One client connection (plain or TLS), with waits that end when the relay stops.
class Peer {
public:
    Peer(int fd, int wakeFd) : fd_(fd), wakeFd_(wakeFd) {}
    ~Peer() {
        if (ssl_)
            SSL_free(ssl_);
        if (fd_ >= 0)
            ::close(fd_);
    }

    bool startTls(SSL_CTX *context) {
        timeval timeout{5, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        ssl_ = SSL_new(context);
        SSL_set_fd(ssl_, fd_);
        if (!waitReadable(-1))
            return false;
        return SSL_accept(ssl_) == 1;
    }

    // Waits until the peer has bytes (or closed); false when the relay stops or time runs out.
    bool waitReadable(int timeoutMs) {
        if (ssl_ && SSL_pending(ssl_) > 0)
            return true;
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        for (;;) {
            const int n = ::poll(fds, 2, timeoutMs);
            if (n < 0 && errno == EINTR)
                continue;
            return n > 0 && !(fds[1].revents & POLLIN);
        }
    }

    // Bytes read, 0 at the end of the stream, -1 on error, stop or when `timeoutMs` (-1: none)
    // passes without a byte.
    long readSome(char *buffer, size_t size, int timeoutMs = -1) {
        if (!waitReadable(timeoutMs))
            return -1;
        if (ssl_) {
            const int n = SSL_read(ssl_, buffer, static_cast<int>(size));
            if (n > 0)
                return n;
            return SSL_get_error(ssl_, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
        }
        const ssize_t n = ::recv(fd_, buffer, size, 0);
        return n < 0 ? -1 : static_cast<long>(n);
    }

    bool writeAll(std::string_view bytes) {
        while (!bytes.empty()) {
            if (ssl_) {
                const int n = SSL_write(ssl_, bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20)));
                if (n <= 0)
                    return false;
                bytes.remove_prefix(static_cast<size_t>(n));
                continue;
            }
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                bytes.remove_prefix(static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false;
            pollfd fds[2] = {{fd_, POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return false;
            if (fds[1].revents & POLLIN)
                return false;
        }
        return true;
    }

    // Drops the connection with a reset rather than an orderly close.
    void reset() {
        linger hard{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(fd_);
        fd_ = -1;
    }

    void closeOrderly() {
        if (ssl_)
            SSL_shutdown(ssl_);
        ::shutdown(fd_, SHUT_WR);
    }

    // Holds the connection open, saying nothing, until the client gives up or the relay stops.
    void holdUntilGone() {
        char sink[4096];
        while (readSome(sink, sizeof sink) > 0) {
        }
    }

    // Waits `ms` milliseconds unless the relay stops first (then false).
    bool pause(int ms) {
        if (ms <= 0)
            return true;
        pollfd fd{wakeFd_, POLLIN, 0};
        return ::poll(&fd, 1, ms) == 0;
    }
    bool pauseUntil(std::chrono::steady_clock::time_point until) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        return pause(static_cast<int>(left.count()));
    }

private:
    int fd_;
    int wakeFd_;
    SSL *ssl_ = nullptr;
};

bool isHeaderNamed(std::string_view line, std::string_view name) {
    const size_t colon = line.find(':');
    return colon != std::string_view::npos &&
           text::equalsIgnoringAsciiCase(text::trimBlanks(line.substr(0, colon)), name);
}

std::string headerIn(const std::vector<std::string> &lines, std::string_view name) {
    for (const std::string &line : lines) {
        if (isHeaderNamed(line, name))
            return text::trimBlanks(std::string_view(line).substr(line.find(':') + 1));
    }
    return {};
}

void Link::setBandwidth(std::size_t bytesPerSecond) {
    std::lock_guard lock(mutex_);
    bytesPerSecond_ = bytesPerSecond;
}

std::size_t Link::bandwidth() const {
    std::lock_guard lock(mutex_);
    return bytesPerSecond_;
}

Link::Clock::time_point Link::book(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    if (bytesPerSecond_ == 0)
        return now;
    freeAt_ = std::max(freeAt_, now) + std::chrono::microseconds(bytes * 1'000'000 / bytesPerSecond_);
    return freeAt_;
}

Relay::Relay(Recorder recorder, Planner planner, int upstreamPort, SSL_CTX *tls, std::shared_ptr<Link> link)
    : recorder_(std::move(recorder)), planner_(std::move(planner)), upstreamPort_(upstreamPort), tls_(tls),
      link_(std::move(link)) {}

Relay::~Relay() { stop(); }

bool Relay::listen(const std::string &address, int port) {
    // A client that goes away while an answer is written must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    if (::pipe2(wakePipe_, O_CLOEXEC) != 0)
        return false;
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1 ||
        ::bind(listenFd_, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0 || ::listen(listenFd_, 64) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    socklen_t length = sizeof where;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&where), &length);
    port_ = ntohs(where.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void Relay::stop() {
    if (wakePipe_[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakePipe_[1], &byte, 1);
    }
    if (acceptThread_.joinable())
        acceptThread_.join();
    {
        std::lock_guard lock(workersMutex_);
        for (Worker &worker : workers_)
            worker.thread.join();
        workers_.clear();
    }
    if (listenFd_ >= 0)
        ::close(listenFd_);
    listenFd_ = -1;
    for (int &fd : wakePipe_) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void Relay::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents & POLLIN)
            return;
        const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        setNoDelay(client);
        std::lock_guard lock(workersMutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers_.push_back({std::thread([this, client, done] {
                                serve(client);
                                done->store(true);
                            }),
                            done});
    }
}

namespace {

// Faults that leave the connection whole: after such an answer it can carry the next request.
bool keepsConnection(Fault fault) {
    return fault == Fault::None || fault == Fault::Status404 || fault == Fault::Status500 ||
           fault == Fault::EmptyBody || fault == Fault::OversizedHeaders;
}

// The status code of an answer's status line ("HTTP/1.1 200 OK"); 0 when it has none.
int statusOf(std::string_view statusLine) {
    const size_t space = statusLine.find(' ');
    return space == std::string_view::npos
               ? 0
               : static_cast<int>(text::decimalValue(statusLine.substr(space + 1, 3)).value_or(0));
}

// Where an answer ends when the connection is not closed after it: what its head says.
struct Framing {
    bool known = false;       // the head says where the body ends
    bool chunked = false;
    long long length = 0;     // with a Content-Length
};

Framing framingOf(const std::vector<std::string> &head, bool headRequest) {
    Framing framing;
    const int status = head.empty() ? 0 : statusOf(head.front());
    if (headRequest || status / 100 == 1 || status == 204 || status == 304) {
        framing.known = true;
        return framing;
    }
    framing.chunked = text::asciiLower(headerIn(head, "transfer-encoding")).find("chunked") != std::string::npos;
    const std::string length = headerIn(head, "content-length");
    framing.length = text::decimalValue(length).value_or(-1);
    framing.known = framing.chunked || framing.length >= 0;
    return framing;
}

} // namespace

void Relay::serve(int clientFd) {
    Peer client(clientFd, wakePipe_[0]);
    const int connection = link_->nextConnection();
    // The connection's own handshake takes a round trip of the simulated network, and a TLS
    // handshake one more before the first request can come.
    const int latencyMs = static_cast<int>(link_->latency().count());
    if (!client.pause(latencyMs))
        return;
    if (tls_ && (!client.startTls(tls_) || !client.pause(latencyMs)))
        return;
    std::string in; // bytes read from the client and not yet relayed
    for (bool first = true; serveRequest(client, in, connection, first); first = false) {
    }
}

bool Relay::serveRequest(Peer &client, std::string &in, int connection, bool first) {
    // The request head, then its body. A kept connection waits for its next request only so long.
    char buffer[16384];
    size_t headEnd;
    while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
        if (in.size() > kMaxRequestHead)
            return false;
        const int waitMs = first || !in.empty() ? -1 : static_cast<int>(link_->keepAliveIdle().count());
        const long n = client.readSome(buffer, sizeof buffer, waitMs);
        if (n <= 0) {
            if (!first && in.empty())
                client.closeOrderly();
            return false;
        }
        in.append(buffer, static_cast<size_t>(n));
    }
    std::vector<std::string> lines = headerLines(std::string_view(in).substr(0, headEnd));
    if (lines.empty()) // no request line
        return false;
    RecordedRequest request;
    request.secure = tls_ != nullptr;
    request.connection = connection;
    request.time = std::chrono::steady_clock::now();
    {
        const std::string &requestLine = lines.front();
        const size_t a = requestLine.find(' ');
        const size_t b = requestLine.find(' ', a == std::string::npos ? a : a + 1);
        request.method = requestLine.substr(0, a);
        if (a != std::string::npos)
            request.target = requestLine.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
        if (b != std::string::npos)
            request.version = requestLine.substr(b + 1);
        request.path = request.target.substr(0, request.target.find('?'));
    }
    lines.erase(lines.begin());
    request.headerLines = lines;
    std::string host = text::asciiLower(headerIn(lines, "host"));
    if (!host.empty() && host.front() != '[')
        host = host.substr(0, host.find(':'));
    request.host = host;

    const size_t bodyStart = headEnd + 4;
    const bool chunked = text::asciiLower(headerIn(lines, "transfer-encoding")).find("chunked") != std::string::npos;
    const long long contentLength = contentLengthOf(lines);
    if (contentLength > kMaxRequestBody) {
        client.reset();
        return false;
    }
    // Where the request ends in `in`, once it is all there.
    auto requestEnd = [&]() -> size_t {
        if (chunked) {
            const size_t last = in.find("0\r\n\r\n", bodyStart);
            return last == std::string::npos ? std::string::npos : last + 5;
        }
        return in.size() - bodyStart >= static_cast<size_t>(contentLength) ? bodyStart + static_cast<size_t>(contentLength)
                                                                          : std::string::npos;
    };
    while (requestEnd() == std::string::npos) {
        const long n = client.readSome(buffer, sizeof buffer);
        if (n <= 0)
            return false;
        in.append(buffer, static_cast<size_t>(n));
    }
    const size_t end = requestEnd();
    request.body = in.substr(bodyStart, chunked ? end - bodyStart : static_cast<size_t>(contentLength));
    const std::string relayed = in.substr(0, end);
    in.erase(0, end);

    // A refused connection never got as far as a request.
    const ConnectionPlan plan = planner_(host, request.path);
    if (plan.fault == Fault::Refuse) {
        client.reset();
        return false;
    }
    const bool headOnly = request.method == "HEAD";
    // The connection may carry another request after this answer unless either side ends it.
    const bool mayKeep = keepsConnection(plan.fault) && plan.rawAnswer.empty() && request.version == "HTTP/1.1" &&
                         text::asciiLower(request.header("connection")).find("close") == std::string::npos;
    recorder_(std::move(request));
    if (plan.fault == Fault::Stall) {
        client.holdUntilGone();
        return false;
    }
    if (plan.fault == Fault::Hangup) {
        client.closeOrderly();
        return false;
    }
    // The request's way to the service and the answer's way back.
    if (!client.pause(static_cast<int>(link_->latency().count())))
        return false;
    if (!plan.rawAnswer.empty()) {
        // An answer to HEAD ends with its header block.
        const size_t answerHeadEnd = plan.rawAnswer.find("\r\n\r\n");
        const std::string_view answer = headOnly && answerHeadEnd != std::string::npos
                                            ? std::string_view(plan.rawAnswer).substr(0, answerHeadEnd + 4)
                                            : std::string_view(plan.rawAnswer);
        if (client.writeAll(answer))
            client.closeOrderly();
        return false;
    }

    const int upstreamFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(upstreamPort_));
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Peer upstream(upstreamFd, wakePipe_[0]);
    if (::connect(upstreamFd, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0) {
        client.reset();
        return false;
    }
    setNoDelay(upstreamFd);
    if (!upstream.writeAll(relayed))
        return false;

    // The answer, passed on as it comes, up to where a fault cuts it. The server closes its side
    // after each answer and says so; when the connection to the client stays open, that line is
    // left out of the head passed on.
    const bool cuts = plan.fault == Fault::Reset || plan.fault == Fault::StallMidBody || plan.fault == Fault::ShortBody;
    std::string head;
    bool headKnown = false;
    bool keep = false;
    Framing framing;
    long long bodyForwarded = 0;
    std::string tail; // the last bytes of a chunked body, to see that it ended
    size_t forwarded = 0;
    size_t bodyAt = std::string::npos; // where the answer's body begins
    size_t cutAt = std::string::npos;
    for (;;) {
        long n = upstream.readSome(buffer, sizeof buffer);
        if (n <= 0)
            break;
        std::string_view piece(buffer, static_cast<size_t>(n));
        std::string rewritten;
        if (!headKnown) {
            head.append(piece);
            const size_t headLength = head.find("\r\n\r\n");
            if (headLength == std::string::npos)
                continue; // the whole head first
            headKnown = true;
            bodyAt = headLength + 4;
            std::vector<std::string> answerHead = headerLines(std::string_view(head).substr(0, headLength));
            const long long length = contentLengthOf(answerHead);
            if (cuts)
                cutAt = bodyAt + static_cast<size_t>(length / 2);
            framing = framingOf(answerHead, headOnly);
            keep = mayKeep && framing.known;
            if (keep) {
                rewritten = answerHead.front();
                for (size_t i = 1; i < answerHead.size(); ++i) {
                    if (!isHeaderNamed(answerHead[i], "connection"))
                        rewritten += "\r\n" + answerHead[i];
                }
                rewritten += "\r\n\r\n";
                bodyAt = rewritten.size();
                rewritten += head.substr(headLength + 4);
                piece = rewritten;
                n = static_cast<long>(rewritten.size());
            } else {
                piece = head;
                n = static_cast<long>(head.size());
            }
        }
        bool cutNow = false;
        if (cutAt != std::string::npos && forwarded + static_cast<size_t>(n) >= cutAt) {
            n = static_cast<long>(cutAt - forwarded);
            piece = piece.substr(0, static_cast<size_t>(n));
            cutNow = true;
        }
        // The body's bytes are the piece's last ones.
        const size_t pieceEnd = forwarded + piece.size();
        const size_t bodyPart = pieceEnd > bodyAt ? pieceEnd - std::max(forwarded, bodyAt) : 0;
        bodyForwarded += static_cast<long long>(bodyPart);
        tail.append(piece.substr(piece.size() - std::min<size_t>(bodyPart, 5)));
        if (tail.size() > 5)
            tail.erase(0, tail.size() - 5);
        size_t offset = forwarded; // of the piece in the answer
        while (!piece.empty()) {
            // A throttled host gets its answer in tenths of a second's worth, a limited link in
            // hundredths; a trickling host its header block at once and then its body a byte at a
            // time.
            const std::size_t bandwidth = link_->bandwidth();
            size_t slice = piece.size();
            if (plan.bytesPerSecond)
                slice = std::min(slice, std::max<size_t>(1, plan.bytesPerSecond / 10));
            if (bandwidth)
                slice = std::min(slice, std::max<size_t>(1, bandwidth / 100));
            int pauseMs = plan.bytesPerSecond ? static_cast<int>(slice * 1000 / plan.bytesPerSecond) : 0;
            if (plan.fault == Fault::Trickle) {
                const bool inHead = bodyAt == std::string::npos || offset < bodyAt;
                slice = inHead ? std::min(piece.size(), bodyAt - offset) : 1;
                pauseMs = inHead ? 0 : static_cast<int>(kTricklePause.count());
            }
            const std::string_view part = piece.substr(0, slice);
            const bool sent = client.pauseUntil(link_->book(part.size())) && client.writeAll(part);
            piece.remove_prefix(part.size());
            offset += part.size();
            if (!sent || (pauseMs > 0 && !client.pause(pauseMs))) {
                if (plan.abandoned)
                    plan.abandoned();
                return false;
            }
        }
        forwarded += static_cast<size_t>(n);
        if (cutNow) {
            if (plan.fault == Fault::Reset) {
                client.reset();
            } else if (plan.fault == Fault::StallMidBody) {
                client.holdUntilGone();
            } else {
                client.closeOrderly();
            }
            return false;
        }
    }
    if (!headKnown && !head.empty() && !client.writeAll(head))
        return false;
    // An answer the server left unfinished cannot be followed by another on this connection.
    const bool whole = headKnown && (framing.chunked ? tail == "0\r\n\r\n"
                                                     : headOnly || bodyForwarded >= framing.length);
    if (keep && whole)
        return true;
    client.closeOrderly();
    return false;
}

} // namespace servicesim
