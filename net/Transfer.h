#pragma once
// What every transfer of the net library shares: libcurl's one-time start, the limits, the route
// table, the process-wide abort, the pool of kept connections, the response's header block, and
// the loop that drives an easy handle.

#include "net/Control.h"
#include "net/Result.h"
#include "net/Services.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <curl/curl.h>

namespace net::detail {

// What one kind of transfer may take.
struct Limits {
    Timeouts timeouts;
    std::size_t maxBody = 0; // bytes of body at most; 0: any size
};

bool abortRequested();

std::shared_ptr<const std::vector<Route>> routeSnapshot();

// Whether a transfer keeps its connection for later ones. Page requests do: their connections wait
// in a pool of multi handles, each used by one thread at a time, for the next request to the same
// place, and they share name lookups and TLS sessions through one libcurl share. Downloads and
// size probes open a connection of their own and close it at their end.
enum class Reuse { Fresh, Pooled };

class Transfer;
class Connections;

// A multi handle that drives transfers, known to abortAllTransfers() so that it can wake it at
// once. A pooled one comes from the pool (with the idle connections it holds) and goes back to it
// at its end, unless the transfers were aborted.
class Pump {
public:
    // `origin` ("https://host:443") picks a pooled multi handle whose connections lead there.
    Pump(Reuse reuse, std::string origin);
    ~Pump();
    Pump(const Pump &) = delete;
    Pump &operator=(const Pump &) = delete;

    bool valid() const { return multi_ != nullptr; }
    // Adds a transfer (false when libcurl refuses it: the transfer is then finished with a failure).
    bool add(Transfer &transfer);
    // Takes a transfer out again, finished or not; one still running loses its connection.
    void remove(Transfer &transfer);
    // Lets libcurl move every transfer on and marks those that ended as finished.
    void perform();
    // Waits up to `ms` for something to do, or until abortAllTransfers() wakes it.
    void wait(int ms);

private:
    CURLM *multi_ = nullptr;
    std::shared_ptr<Connections> connections_; // the pool it came from, if any
    std::shared_ptr<StopState> stop_;          // the stop signal of the thread that made it, if any
    std::string origin_;
    std::vector<Transfer *> transfers_;
};

// One libcurl easy handle and what it reads: the header block, the body and the silence watch.
// drive() runs it alone on a pump of its own; a pump of several drives it with others.
class Transfer {
public:
    explicit Transfer(Reuse reuse = Reuse::Fresh);
    ~Transfer();
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;

    bool valid() const { return easy_ != nullptr; }
    CURL *easy() const { return easy_; }
    Reuse reuse() const { return reuse_; }

    // The settings every transfer shares: the address, the route table, the limits (time-outs as
    // a test may have overridden them), no signals, HTTP/1.1 over http or https only, no proxy
    // (unless `proxy` names one), no cookie engine. A body beyond the limit fails the transfer.
    void configure(const std::string &url, const Limits &limits, const std::string &proxy = {});
    // "scheme://host:port" of the configured address.
    const std::string &origin() const { return origin_; }
    // The request header lines, each sent as it stands (one with nothing after its colon too).
    // Of libcurl's own lines only Host, Content-Length and the agent (when set) go along: its
    // Accept, Expect and Content-Type lines do not.
    void setHeaderLines(const std::vector<std::string> &lines);

    // Body bytes as they arrive; answering false fails the transfer. Without a sink the body is
    // dropped.
    void onBody(std::function<bool(std::string_view)> sink) { bodySink_ = std::move(sink); }
    // Called with the status whenever a response's header block is complete: interim answers
    // and redirects that are followed included.
    void onHeaderBlock(std::function<void(long status)> hook) { headerHook_ = std::move(hook); }
    // Status line and header lines of the latest response, CR LF separated, with the blank line
    // that ends them; each new response (an interim answer, a followed redirect) replaces it.
    const std::string &headerBlock() const { return headerBlock_; }

    // Drives the transfer until it ends (answers true; the outcome is result()) or until
    // `pauseWhen` answers true after a step (answers false; a later drive() goes on from there).
    bool drive(const std::function<bool()> &pauseWhen = {});
    CURLcode result() const { return result_; }
    bool finished() const { return finished_; }
    void finish(CURLcode result);
    // What the ended transfer's result says: no failure, or which step failed and why. A body
    // refused by its sink reads as Failure::Other; the sink's owner knows better.
    Error error() const;

    // The silence watch, for whoever drives the transfer: restarts its clock (time spent outside
    // the driving loop is no silence); answers whether the connection has moved no byte for the
    // idle limit, else lowers `waitMs` to the time left until it would have.
    void startSilenceWatch();
    bool silentTooLong(int &waitMs);

private:
    static int onProgress(void *self, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded);
    static size_t onHeaderLine(char *data, size_t size, size_t count, void *self);
    static size_t onBodyBytes(char *data, size_t size, size_t count, void *self);

    Reuse reuse_ = Reuse::Fresh;
    std::shared_ptr<Connections> connections_; // the share the handle is attached to
    CURL *easy_ = nullptr;
    std::unique_ptr<Pump> pump_; // drive()'s own
    std::string origin_;
    curl_slist *connectTo_ = nullptr;
    curl_slist *headers_ = nullptr;
    bool finished_ = false;
    CURLcode result_ = CURLE_OK;
    std::string headerBlock_;
    std::function<void(long)> headerHook_;
    std::function<bool(std::string_view)> bodySink_;
    std::size_t maxBody_ = 0;
    std::size_t bodyBytes_ = 0;
    bool tooLarge_ = false; // the body went beyond maxBody_
    // Silence watch: a transfer whose connection moves no byte for `idle_` fails.
    std::chrono::milliseconds idle_{0};
    bool connected_ = false;
    curl_off_t bytesSeen_ = -1;
    std::chrono::steady_clock::time_point lastActivity_;
};

} // namespace net::detail
