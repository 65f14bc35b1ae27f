#pragma once
// The simulator's front door: a byte relay in front of the HTTP server that keeps every request
// exactly as it arrived (header lines with their own blanks and order), terminates TLS, and
// breaks connections on purpose (refuse, reset, stall, short body) or slows them down.

#include "Simulator.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace servicesim {

class Peer;

// Whether a header line is named `name` (any case).
bool isHeaderNamed(std::string_view line, std::string_view name);
// The value of the first header line named `name` in a block of header lines.
std::string headerIn(const std::vector<std::string> &lines, std::string_view name);


// The simulated network between the program and the services, shared by every connection of a
// simulator: a round-trip time, which a new connection's handshake, a TLS handshake and every answer
// each wait once, and a bandwidth that all answers share. Safe from any thread.
class Link {
public:
    using Clock = std::chrono::steady_clock;

    void setLatency(std::chrono::milliseconds latency) { latencyMs_.store(latency.count()); }
    std::chrono::milliseconds latency() const { return std::chrono::milliseconds(latencyMs_.load()); }
    // Bytes per second for all answers together; 0: no limit.
    void setBandwidth(std::size_t bytesPerSecond);
    std::size_t bandwidth() const;
    // How long a connection kept open after an answer waits for its next request.
    void setKeepAliveIdle(std::chrono::milliseconds idle) { keepAliveIdleMs_.store(idle.count()); }
    std::chrono::milliseconds keepAliveIdle() const { return std::chrono::milliseconds(keepAliveIdleMs_.load()); }

    // Books the link for `bytes` sent now, after everything booked before them: answers when they
    // have passed (now itself without a bandwidth limit).
    Clock::time_point book(std::size_t bytes);
    // Connections are numbered from 1 in the order they arrive.
    int nextConnection() { return connections_.fetch_add(1) + 1; }

private:
    std::atomic<long long> latencyMs_{0};
    std::atomic<long long> keepAliveIdleMs_{5000};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::size_t bytesPerSecond_ = 0;
    Clock::time_point freeAt_{};
};

struct ConnectionPlan {
    Fault fault = Fault::None;
    std::size_t bytesPerSecond = 0;
    std::string rawAnswer; // when set, the whole answer, sent as it stands
    // Called when the client stops reading (its connection closed) before the answer is all sent.
    std::function<void()> abandoned;
};

class Relay {
public:
    using Recorder = std::function<void(RecordedRequest)>;
    using Planner = std::function<ConnectionPlan(const std::string &host, const std::string &path)>;

    // Requests are relayed to the HTTP server on 127.0.0.1:upstreamPort; with a TLS context the
    // relay speaks TLS to its clients. A connection stays open for further requests while its
    // answers allow it (HTTP/1.1, framed, no fault that breaks the connection).
    Relay(Recorder recorder, Planner planner, int upstreamPort, SSL_CTX *tls, std::shared_ptr<Link> link);
    ~Relay();

    bool listen(const std::string &address, int port);
    int port() const { return port_; }
    void stop();

private:
    void acceptLoop();
    void serve(int clientFd);
    // One request and its answer; true when the connection stays open for the next one.
    bool serveRequest(Peer &client, std::string &in, int connection, bool first);

    Recorder recorder_;
    Planner planner_;
    int upstreamPort_;
    SSL_CTX *tls_;
    std::shared_ptr<Link> link_;
    int listenFd_ = -1;
    int port_ = 0;
    int wakePipe_[2] = {-1, -1}; // written once at stop: every wait in the relay watches it
    std::thread acceptThread_;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex workersMutex_;
    std::list<Worker> workers_;
};

} // namespace servicesim
