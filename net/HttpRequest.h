#pragma once
// The one page request of the program: a single HTTP or HTTPS request with headers composed by the
// program itself, cookies kept in the caller's own texts, and the body handed back as bytes.
//
// Each call sends one request of its own and blocks until the whole body has been read or a limit
// below ends it. Calls may run on any thread at the same time. What one call leaves for the next
// is only a kept connection (and a name lookup and TLS session) to the same place, never a cookie
// or a header: the request on the wire is the same either way.

#include "net/Result.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// What a page request sends. Only the address is required. Texts are GBK byte strings.
struct PageRequest {
    enum class Method {
        Get,         // GET without a body
        Post,        // POST with `body`
        GetWithBody, // "GET" with `body`
    };
    std::string address; // full address; a missing scheme counts as "http://"
    Method method = Method::Get;
    std::string body;    // bytes sent as they stand with Post and GetWithBody
    std::string cookies; // sent in the Cookie line when not empty
    std::string headers; // extra lines joined by CR LF (no trailing CR LF); the default lines follow them
    bool followRedirects = true; // false: a redirect is the answer
    std::string proxy;           // "host:port" of an http proxy for the http scheme; empty: none
};

// What a page request answers.
struct PageResult {
    long status = 0;         // of the final response; 0 when none arrived
    std::string headerBlock; // the final response's status line and header lines, as received, CR LF
                             // separated and ending in the blank line; empty when none arrived
    std::string body;        // exactly as received; empty when the transfer failed (an answer with a
                             // failing status keeps its body, an error page as a rule)
    // Read from the header block when it is shorter than kHeaderScanLimit (see readHeaderBlock):
    std::string location;   // the last Location value; empty when there is none
    std::string setCookies; // the cookies the answer set, blanks removed, items joined by ";"
    std::string cookies;    // the request's cookies merged with those: what the next request sends.
                            // A request that failed before anything was sent keeps them as given.
    Error error;            // Failure::Status for a final status other than 2xx (and other than 3xx
                            // when the request did not follow redirects)

    // The page asked for arrived: a whole body under a 2xx status.
    bool ok() const { return !error.failed(); }
    // The body as a text, unchanged, up to its first NUL byte.
    std::string text() const;
    // The body decoded from UTF-8 into GBK (characters GBK cannot hold become "?"), up to its first NUL.
    std::string utf8Text() const;
};

// Sends one request and blocks until the whole answer has been read or a limit below ends it.
PageResult httpRequest(const PageRequest &request);
PageResult httpRequest(std::string_view address);

// The header text the request sends: the caller's lines with the default lines it lacks appended
// (Referer: the address; Accept, Accept-Language, Content-Type; a Cookie line for its cookies). Each
// default line is looked for with case as written.
std::string requestHeaderText(const PageRequest &request);

// What the page request reads from a final response's header block: the last line that holds
// "Location:" gives `location`; the Set-Cookie lines give `setCookies`, which replace the cookies
// of their names in `cookies`; of several old cookies of one name the first survives, blanks inside
// items are removed and "=deleted" items dropped. A block of kHeaderScanLimit characters or more is
// not read (no Location, no cookies), though the merge still tidies `cookies`. Pure.
struct HeaderReading {
    std::string location;
    std::string setCookies;
    std::string cookies;
};
HeaderReading readHeaderBlock(std::string_view block, std::string_view cookies);
inline constexpr std::size_t kHeaderScanLimit = 5000;

// Fetches every address as httpRequest(address) would, each with the same request on the wire, up
// to `parallel` at a time over connections kept between them. onPage(index, result) runs on the
// calling thread as each page ends, in the order they end; it answers false to stop the rest.
// `stop` (asked at least every 100 ms) answering true, or abortAllTransfers(), stops them too.
// Pages still running at a stop are dropped unread.
using PageSink = std::function<bool(std::size_t index, PageResult result)>;
void httpRequestMany(const std::vector<std::string> &addresses, int parallel, const PageSink &onPage,
                     const std::function<bool()> &stop = {});

// The agent a request names when its headers carry no User-Agent line.
inline constexpr std::string_view kDefaultAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; 2Pac; .NET CLR 2.0.50727; .NET CLR 3.0.04506.648; .NET "
    "CLR 3.5.21022)";

// The most one page request may take. A body beyond kPageBodyLimit (far above any page or picture
// the program fetches), or a request still running kPageDeadline after its start, fails
// (Failure::TooLarge, Failure::TimedOut): no answer holds a worker, its lock or its memory for long,
// however slowly or however much a server sends.
inline constexpr std::size_t kPageBodyLimit = 32u << 20;
inline constexpr std::chrono::seconds kPageDeadline{120};

} // namespace net
