#pragma once
// The one page request of the program: a single HTTP or HTTPS request with headers composed by the
// program itself, cookies kept in the caller's own texts, and the body handed back as bytes.
//
// Each call sends one request of its own and blocks until the whole body has been read or a limit
// below ends it. Calls may run on any thread at the same time. What one call leaves for the next
// is only a kept connection (and a name lookup and TLS session) to the same place, never a cookie
// or a header: the request on the wire is the same either way.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// The eleven arguments of a request. Only the address is required; a field left alone behaves as
// the empty text, 0, false or empty bytes. Fields marked in/out or out are written by the call
// (all texts are GBK byte strings; bytes are std::string).
struct RequestArgs {
    std::string address;         // in: full address; a missing scheme counts as "http://"
    int method = 0;              // in: 0 GET without body, 1 POST with body, other: "GET" with a body
    std::string postText;        // in: body text, used when postBytes is empty
    std::string cookies;         // in/out: sent in the Cookie line; afterwards merged with the response's
    std::string returnedCookies; // out: the cookies the response set, items joined by ";"
    std::string headers;         // in/out: extra lines joined by CR LF; the default lines get appended
    std::string returnedHeaders; // out: the response's Location value, else the whole raw header text
    bool noRedirect = false;     // in: true keeps redirects from being followed
    std::string postBytes;       // in/out: body bytes; filled from postText when a body is sent and it is empty
    std::optional<std::string> proxy; // in: "host:port" of an http proxy; empty counts as none
    std::string rawHeaders;      // out: status line and header lines of the final response, CR LF separated
};

// The response body exactly as received; empty bytes when nothing could be fetched.
std::string httpRequest(RequestArgs &args);

// What the response's header block in `args.rawHeaders` gives the caller, as httpRequest applies
// it after every transfer (a failed one too): `returnedHeaders` becomes the last Location value,
// else the whole block; `returnedCookies` the Set-Cookie items, blanks removed, joined by ";";
// `cookies` the merge of the two cookie texts. Pure: it touches nothing but those three fields.
void applyResponseHeaders(RequestArgs &args);
std::string httpRequest(std::string_view address);

// The body as a text, unchanged, up to its first NUL byte.
std::string httpRequestText(RequestArgs &args);
std::string httpRequestText(std::string_view address);

// The body decoded from UTF-8 into GBK (characters GBK cannot hold become "?"), up to its first NUL.
std::string httpRequestUtf8(RequestArgs &args);
std::string httpRequestUtf8(std::string_view address);

// Fetches every address as httpRequest(address) would, each with the same request on the wire, up
// to `parallel` at a time over connections kept between them. onPage(index, body) runs on the
// calling thread as each page ends, in the order they end (empty bytes when one failed); it
// answers false to stop the rest. `stop` (asked at least every 100 ms) answering true, or
// abortAllTransfers(), stops them too. Pages still running at a stop are dropped unread.
using PageSink = std::function<bool(std::size_t index, std::string body)>;
void httpRequestMany(const std::vector<std::string> &addresses, int parallel, const PageSink &onPage,
                     const std::function<bool()> &stop = {});

// The agent a request names when its headers carry no User-Agent line.
inline constexpr std::string_view kDefaultAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; 2Pac; .NET CLR 2.0.50727; .NET CLR 3.0.04506.648; .NET "
    "CLR 3.5.21022)";

// The text a header block that could not be read (or did not fit) reads as: 5,000 blanks.
inline constexpr size_t kRawHeaderLimit = 5000;

// The most one page request may take. A body beyond kPageBodyLimit (far above any page or picture
// the program fetches), or a request still running kPageDeadline after its start, ends with the
// failure result: no answer holds a worker, its lock or its memory for long, however slowly or
// however much a server sends.
inline constexpr std::size_t kPageBodyLimit = 32u << 20;
inline constexpr std::chrono::seconds kPageDeadline{120};

} // namespace net
