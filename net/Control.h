#pragma once
// Process-wide control over every transfer of the net library.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace net {

// How long a transfer may take; a zero duration sets no limit.
struct Timeouts {
    std::chrono::milliseconds connect{0}; // name lookup and connect
    std::chrono::milliseconds idle{0};    // a connection that moves no byte for this long fails
    std::chrono::milliseconds total{0};   // the whole transfer, from its start to its last byte
};

// Ends every running transfer at once with a failed result (Failure::Stopped), and makes every
// later one fail the same way without touching the network; the connections kept for later page
// requests are closed once the last running transfer has ended. Used at shutdown, so that quitting
// never waits on a silent server. Safe from any thread.
void abortAllTransfers();

struct StopState;

// Stops the transfers made under it: a worker whose answer nobody waits for any more (its window
// was closed) ends its transfer at once instead of waiting out a silent server. Copies share one
// signal.
class StopSignal {
public:
    StopSignal();
    // Ends every transfer running under the signal at once with a failed result (Failure::Stopped),
    // and makes every later one under it fail the same way without touching the network. Safe from
    // any thread.
    void stop() const;
    bool stopped() const;

    // While a scope lives, the transfers its thread makes obey the signal (and abortAllTransfers()).
    class Scope {
    public:
        explicit Scope(const StopSignal &signal);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        std::shared_ptr<StopState> previous_;
    };

private:
    std::shared_ptr<StopState> state_;
};

// Hooks for tests; the program never calls them.
namespace testing {

// Replaces the time-outs of every kind of transfer (page request, download, size probe) until
// called again with nothing.
void overrideTimeouts(std::optional<Timeouts> timeouts);
// Trusts exactly this PEM certificate (a test server's own) instead of the system's store; the
// empty text restores the system store.
void setCertificateAuthority(std::string pem);
// Lifts abortAllTransfers() again.
void resumeTransfers();
// Page requests keep their connections for later ones (true, the program's way) or open one of
// their own each and close it at their end (false), as the program did before it kept them: for
// measuring what keeping them buys.
void setConnectionReuse(bool reuse);
// How long a download's progress thread waits between looks (a second); a test makes it long to
// see that a download's end wakes the thread rather than its next look.
void setProgressLookPeriod(std::chrono::milliseconds period);

} // namespace testing
} // namespace net
