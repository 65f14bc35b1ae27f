/*
 * Streams one GET into the caller's handlers. The address must have an http or https scheme. A
 * Transfer with no body cap (onBodyBytes checks only a positive limit) is driven on the calling
 * thread. onHead runs once, at the first body piece or after a successful end.
 */
#include "net/HttpStream.h"

#include "net/Address.h"
#include "net/Transfer.h"

namespace net {
namespace {

using namespace std::chrono_literals;

const detail::Limits kStreamLimits{{30s, 60s, 0s}, 0};

} // namespace

bool streamRequest(std::string_view address, const std::vector<std::string> &headerLines,
                   const StreamHandlers &handlers) {
    // Without "://" the whole address counts as the scheme, so "example.com/a" is refused; no
    // default scheme is assumed.
    const std::string_view scheme = address.substr(0, address.find("://"));
    if (scheme != "http" && scheme != "https")
        return false;
    const std::optional<RequestTarget> target = splitDownloadAddress(address);
    if (!target || detail::abortRequested())
        return false;
    detail::Transfer transfer;
    if (!transfer.valid())
        return false;
    transfer.configure(curlUrl(*target), kStreamLimits);
    transfer.setHeaderLines(headerLines);
    CURL *easy = transfer.easy();
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);

    bool headGiven = false;
    const auto giveHead = [&] {
        if (headGiven)
            return;
        headGiven = true;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (handlers.onHead)
            handlers.onHead(status, transfer.headerBlock());
    };
    // libcurl hands over only the final response's body, so the header block at its first byte is
    // that response's.
    transfer.onBody([&](std::string_view piece) {
        giveHead();
        // A false answer makes onBodyBytes report a write error, so the result is not CURLE_OK and
        // the call answers false.
        if (handlers.stop && handlers.stop())
            return false;
        return !handlers.onBody || handlers.onBody(piece);
    });
    // A stop leaves the transfer unfinished; its connection closes with it.
    if (!transfer.drive([&] { return handlers.stop && handlers.stop(); }) || transfer.result() != CURLE_OK)
        return false;
    // Covers an empty body; a transfer that failed before any body byte never calls onHead.
    giveHead();
    return true;
}

} // namespace net
