#pragma once
// What every transfer of the net library shares: libcurl's one-time start, the limits, the route
// table, the process-wide abort, the response's header block, and the loop that drives one easy
// handle.

#include "net/Control.h"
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

// One libcurl easy handle and the multi handle that drives it, so that abortAllTransfers() can
// wake a transfer that waits on a silent peer at once.
class Transfer {
public:
    Transfer();
    ~Transfer();
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;

    bool valid() const { return easy_ != nullptr && multi_ != nullptr; }
    CURL *easy() const { return easy_; }

    // The settings every transfer shares: the address, the route table, the limits (time-outs as
    // a test may have overridden them), no signals, HTTP/1.1 over http or https only, no proxy
    // (unless `proxy` names one), no cookie engine. A body beyond the limit fails the transfer.
    void configure(const std::string &url, const Limits &limits, const std::string &proxy = {});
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

private:
    static int onProgress(void *self, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded);
    static size_t onHeaderLine(char *data, size_t size, size_t count, void *self);
    static size_t onBodyBytes(char *data, size_t size, size_t count, void *self);

    CURL *easy_ = nullptr;
    CURLM *multi_ = nullptr;
    curl_slist *connectTo_ = nullptr;
    curl_slist *headers_ = nullptr;
    bool added_ = false;
    bool finished_ = false;
    CURLcode result_ = CURLE_OK;
    std::string headerBlock_;
    std::function<void(long)> headerHook_;
    std::function<bool(std::string_view)> bodySink_;
    std::size_t maxBody_ = 0;
    std::size_t bodyBytes_ = 0;
    // Silence watch: a transfer whose connection moves no byte for `idle_` fails.
    std::chrono::milliseconds idle_{0};
    bool connected_ = false;
    curl_off_t bytesSeen_ = -1;
    std::chrono::steady_clock::time_point lastActivity_;
};

} // namespace net::detail
