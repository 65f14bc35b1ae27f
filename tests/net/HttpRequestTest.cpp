// The page request against the simulator: what goes on the wire, the address split, cookies,
// redirects, the header block, the body in its three forms, and what a failure says.

#include "net/HttpRequest.h"
#include "NetTest.h"
#include "net/Control.h"
#include "net/HttpDownloader.h"
#include "text/Gbk.h"

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

namespace nettest {
namespace {

using servicesim::CannedResponse;

// The three lines that follow the Referer line in every composed header text, joined by CRLF, with
// no CRLF after the last.
const std::string kDefaultLines = "Accept: */*\r\nAccept-Language: zh-cn\r\n"
                                  "Content-Type: application/x-www-form-urlencoded";

class HttpRequestTest : public NetTest {
protected:
    void serve(const std::string &path, CannedResponse response, const std::string &host = kTestHost) {
        sim().setResponse(host, path, std::move(response));
    }
    // Fails the current test unless the simulator recorded exactly one request. When none was
    // recorded, it returns an empty record, so the checks that follow fail instead of reading past
    // an empty vector.
    servicesim::RecordedRequest onlyRequest() {
        const auto requests = sim().requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? servicesim::RecordedRequest{} : requests.front();
    }
};

TEST_F(HttpRequestTest, PlainGetSendsTheFourDefaultLinesAndNothingElse) {
    serve("/page", {200, {}, "hello"});
    net::PageRequest request;
    request.address = "http://t.sim.test/page";
    const net::PageResult result = net::httpRequest(request);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "hello");

    // requestHeaderText shows only the composed lines: a Referer made from the address, then the
    // defaults. Host and User-Agent are added at send time, as the sent list below shows.
    EXPECT_EQ(net::requestHeaderText(request), "Referer: http://t.sim.test/page\r\n" + kDefaultLines);
    const auto sent = onlyRequest();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.target, "/page");
    EXPECT_EQ(sent.version, "HTTP/1.1");
    EXPECT_EQ(
        sent.headerLines,
        (std::vector<std::string>{"Host: t.sim.test", "User-Agent: " + std::string(net::kDefaultAgent),
                                  "Referer: http://t.sim.test/page", "Accept: */*", "Accept-Language: zh-cn",
                                  "Content-Type: application/x-www-form-urlencoded"}));
    EXPECT_EQ(sent.body, "");
}

TEST_F(HttpRequestTest, CallerHostAndRefererLinesGetNoSecondReferer) {
    // The visit counter's request: its own Host and Referer lines, no blank after the colons.
    net::PageRequest args;
    args.address = std::string(net::kCounterAddress);
    args.headers = "Host:s4.cnzz.com\r\nReferer:" + std::string(net::kBoardHomeAddress);
    net::httpRequest(args);

    // The caller's lines come first, unchanged. Because the caller already gave a Referer, none is
    // composed from the address, and only the defaults follow.
    EXPECT_EQ(net::requestHeaderText(args),
              "Host:s4.cnzz.com\r\nReferer:" + std::string(net::kBoardHomeAddress) + "\r\n" + kDefaultLines);
    const auto request = onlyRequest();
    EXPECT_EQ(request.headerLines,
              (std::vector<std::string>{"Host:s4.cnzz.com", "User-Agent: " + std::string(net::kDefaultAgent),
                                        "Referer:" + std::string(net::kBoardHomeAddress), "Accept: */*",
                                        "Accept-Language: zh-cn", "Content-Type: application/x-www-form-urlencoded"}));
    // The simulator counts a visit for a request to the counter address, showing that the request
    // reached that service's route.
    EXPECT_EQ(sim().counterVisits(), 1);
}

TEST_F(HttpRequestTest, HeaderNameCaseRules) {
    // "accept:" in lower case still gets the default Accept line (that search heeds case); a
    // User-Agent line in any case is the agent and is sent as it stands, once.
    net::PageRequest args;
    args.address = "http://t.sim.test/";
    args.headers = "accept: text/html\r\nuSeR-aGeNt:  Probe/1.0";
    net::httpRequest(args);

    EXPECT_EQ(net::requestHeaderText(args),
              "accept: text/html\r\nuSeR-aGeNt:  Probe/1.0\r\nReferer: http://t.sim.test/\r\n" +
                  kDefaultLines);
    const auto request = onlyRequest();
    EXPECT_EQ(request.headerCount("User-Agent"), 1);
    EXPECT_EQ(request.headerCount("Accept"), 2);
    EXPECT_NE(std::find(request.headerLines.begin(), request.headerLines.end(), "uSeR-aGeNt:  Probe/1.0"),
              request.headerLines.end());
    EXPECT_NE(std::find(request.headerLines.begin(), request.headerLines.end(), "accept: text/html"),
              request.headerLines.end());
}

struct SplitCase {
    const char *address;
    const char *hostLine; // what the Host header says
    const char *target;   // the request line's target
    bool secure;
};

TEST_F(HttpRequestTest, AddressSplit) {
    // The route table sends port 443 to the simulator's TLS side and every other port to its plain
    // side, so an https request that arrives at all came over TLS to port 443.
    const SplitCase cases[] = {
        {"t.sim.test/a/B?x=1", "t.sim.test", "/a/B?x=1", false},
        {"HTTP://T.Sim.Test/Path/MiXed", "t.sim.test", "/Path/MiXed", false},
        {"http://t.sim.test", "t.sim.test", "/", false},
        {"http://t.sim.test:8080/x?a=b", "t.sim.test:8080", "/x?a=b", false},
        {"https://secure.sim.test/x", "secure.sim.test", "/x", true},
        {"HTTPS://Secure.Sim.Test", "secure.sim.test", "/", true},
        // An "http://" inside the query is no scheme: the host stays the one in front.
        {"t.sim.test/go?to=http://other.sim.test/", "t.sim.test", "/go?to=http://other.sim.test/", false},
        // A host that also occurs in the scheme ("t" in "http") does not confuse the path.
        {"http://t/p", "t", "/p", false},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.address);
        sim().clearRequests();
        // The overload taking only an address behaves like a PageRequest with that address and
        // nothing else set.
        const net::PageResult result = net::httpRequest(c.address);
        const auto request = onlyRequest();
        EXPECT_EQ(request.header("Host"), c.hostLine);
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.secure, c.secure);
        EXPECT_EQ(request.header("Referer"), c.address); // the address as given
        // Nothing is served there: the simulator's error page, which is no page.
        EXPECT_EQ(result.status, 404);
        EXPECT_EQ(result.headerBlock.substr(0, 22), "HTTP/1.1 404 Not Found");
        EXPECT_EQ(result.error.failure, net::Failure::Status);
        // A Status failure's why is the status line of the answer.
        EXPECT_EQ(result.error.why, "HTTP/1.1 404 Not Found");
    }
}

// oldCookies goes in with the request, and setCookieLines are served back. cookies is the merged
// string the result must hold. returnedCookies is the result's setCookies: each Set-Cookie's
// name=value, joined by ";" with no blank.
struct CookieCase {
    const char *name;
    std::string oldCookies;
    std::vector<std::string> setCookieLines;
    std::string cookies;
    std::string returnedCookies;
};

TEST_F(HttpRequestTest, CookieMerge) {
    const std::string fullWidthBlank = text::gbk("　");
    // Worked case: old "a=1; b=2" with new b=3 and c=4. The new cookies come first in arrival
    // order, then the old ones not replaced, giving "b=3; c=4; a=1". A "=deleted" value removes
    // the cookie from the merge but still appears in setCookies.
    const CookieCase cases[] = {
        {"new replaces old, others follow", "a=1; b=2", {"b=3; path=/", "c=4; path=/"}, "b=3; c=4; a=1", "b=3;c=4"},
        {"=deleted removes", "a=1; b=2", {"b=deleted; path=/"}, "a=1", "b=deleted"},
        {"first of one name survives", "a=1; a=2", {}, "a=1", ""},
        {"blanks inside items removed", "a = 1;b=2", {}, "a=1; b=2", ""},
        {"full-width blanks too", "a=" + fullWidthBlank + "1; b=2", {}, "a=1; b=2", ""},
        {"cookie without attributes kept", "", {"sid=xyz"}, "sid=xyz", "sid=xyz"},
    };
    for (const CookieCase &c : cases) {
        SCOPED_TRACE(c.name);
        sim().clearRequests();
        CannedResponse response{200, {}, "ok"};
        for (const std::string &line : c.setCookieLines)
            response.headers.emplace_back("Set-Cookie", line);
        serve("/cookies", response);
        net::PageRequest args;
        args.address = "http://t.sim.test/cookies";
        args.cookies = c.oldCookies;
        const net::PageResult result = net::httpRequest(args);
        EXPECT_EQ(result.cookies, c.cookies);
        EXPECT_EQ(result.setCookies, c.returnedCookies);
        const auto request = onlyRequest();
        // With no old cookies, no Cookie line is sent. Otherwise the line is the old string
        // exactly as given, blanks included, because only the result is normalized.
        if (c.oldCookies.empty())
            EXPECT_EQ(request.headerCount("Cookie"), 0);
        else
            EXPECT_EQ(request.header("Cookie"), c.oldCookies);
    }
}

TEST_F(HttpRequestTest, RedirectsFollowedUnlessNoRedirect) {
    serve("/from", {302, {{"Location", "http://t.sim.test/to"}, {"Set-Cookie", "early=1; path=/"}}, "moved"});
    serve("/to", {200, {{"Set-Cookie", "final=2; path=/"}}, "arrived"});

    const net::PageResult followed = net::httpRequest("http://t.sim.test/from");
    EXPECT_TRUE(followed.ok());
    EXPECT_EQ(followed.body, "arrived");
    EXPECT_EQ(followed.headerBlock.substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_EQ(followed.location, "");          // no Location in the final answer
    EXPECT_EQ(followed.setCookies, "final=2"); // the redirect's cookie is not seen
    EXPECT_EQ(followed.cookies, "final=2");
    const auto requests = sim().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, "/to");
    EXPECT_EQ(requests[1].header("Referer"), "http://t.sim.test/from"); // the composed lines go along

    sim().clearRequests();
    net::PageRequest request;
    request.address = "http://t.sim.test/from";
    // With following off, the 302 counts as a successful answer. Its body, Location and cookie are
    // reported, and only one request is made.
    request.followRedirects = false;
    // The redirect is the answer asked for.
    const net::PageResult stopped = net::httpRequest(request);
    EXPECT_TRUE(stopped.ok());
    EXPECT_EQ(stopped.status, 302);
    EXPECT_EQ(stopped.body, "moved");
    EXPECT_EQ(stopped.location, "http://t.sim.test/to");
    EXPECT_EQ(stopped.setCookies, "early=1");
    EXPECT_EQ(sim().requests().size(), 1u);
}

TEST_F(HttpRequestTest, HeaderBlockOf5000CharactersOrMoreGivesNoCookiesOrLocation) {
    // Measures the block with a padding header, then sizes the padding to make the block 4,999
    // and 5,000 characters long.
    auto fetch = [&](size_t padding) {
        serve("/big",
              {200,
               {{"X-Pad", std::string(padding, 'p')}, {"Location", "/x"}, {"Set-Cookie", "big=1; path=/"}},
               "body"});
        net::PageRequest request;
        request.address = "http://t.sim.test/big";
        request.cookies = "old = 1";
        const net::PageResult result = net::httpRequest(request);
        EXPECT_TRUE(result.ok());
        EXPECT_EQ(result.body, "body");
        return result;
    };
    const net::PageResult probe = fetch(100);
    // The padding changes only the X-Pad value, so block size = base + padding. For example, a
    // 300-character probe gives a base of 200, and fetch(4799) then yields exactly 4,999.
    const size_t base = probe.headerBlock.size() - 100;
    // A base under 4,000 keeps both paddings positive, so each fetch still carries an X-Pad
    // header.
    ASSERT_LT(base, 4000u);

    const net::PageResult fits = fetch(4999 - base);
    EXPECT_EQ(fits.headerBlock.size(), 4999u);
    EXPECT_EQ(fits.headerBlock.substr(fits.headerBlock.size() - 4), "\r\n\r\n");
    EXPECT_EQ(fits.location, "/x");
    EXPECT_EQ(fits.setCookies, "big=1");
    // The new cookie comes first, then the old "old = 1" with its blanks removed.
    EXPECT_EQ(fits.cookies, "big=1; old=1");

    const net::PageResult tooLong = fetch(5000 - base);
    EXPECT_EQ(tooLong.headerBlock.size(), 5000u); // as received
    EXPECT_EQ(tooLong.location, "");
    EXPECT_EQ(tooLong.setCookies, "");
    // Once the block reaches 5,000 characters, its Set-Cookie and Location are ignored. The old
    // cookies are still normalized and kept.
    EXPECT_EQ(tooLong.cookies, "old=1");
}

TEST_F(HttpRequestTest, BodyOfEveryByteValueArrivesWhole) {
    std::string body;
    // 40 rounds of bytes 1 to 255 followed by a NUL: 40 × 256 = 10,240 bytes, every value
    // included.
    for (int round = 0; round < 40; ++round) {
        for (int value = 1; value < 256; ++value)
            body += static_cast<char>(value);
        body += '\0';
    }
    serve("/bytes", {200, {}, body, "application/octet-stream"});
    const net::PageResult result = net::httpRequest("http://t.sim.test/bytes");
    EXPECT_TRUE(result.body == body);
    // The text form ends at the first NUL.
    EXPECT_EQ(result.text(), body.substr(0, 255));
}

// Passing sizeof - 1 drops only the literal's own terminator, so the embedded NUL and "tail" are
// served too. The expected text turns both "✓" and the stray 0xFF byte into "?" and ends at the
// NUL.
TEST_F(HttpRequestTest, Utf8BodyDecodedToGbk) {
    // "√" exists in GBK, "✓" does not; a broken sequence and what follows a NUL are dropped.
    static const char kPage[] = "版本=[1.3]; 岚影 √✓ \xFF!\0tail";
    serve("/utf8", {200, {}, std::string(kPage, sizeof kPage - 1), "text/html; charset=utf-8"});
    EXPECT_EQ(net::httpRequest("http://t.sim.test/utf8").utf8Text(),
              text::gbk("版本=[1.3]; 岚影 √") + "? ?!");
    serve("/empty", {200, {}, ""});
    // An empty body decodes to an empty string.
    EXPECT_EQ(net::httpRequest("http://t.sim.test/empty").utf8Text(), "");
}

TEST_F(HttpRequestTest, BodyVerbsAndContentLength) {
    using Method = net::PageRequest::Method;
    struct Case {
        Method method;
        const char *verb;
        std::string body;
    };
    const Case cases[] = {
        {Method::Post, "POST", "Yz0=dq&Yz1=71840"},
        {Method::Post, "POST", std::string("\x01\x00\xFF", 3)},
        {Method::GetWithBody, "GET", "q=1"},
        {Method::Post, "POST", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.verb + std::string(" ") + c.body);
        sim().clearRequests();
        net::PageRequest args;
        args.address = "http://t.sim.test/form";
        args.method = c.method;
        args.body = c.body;
        net::httpRequest(args);
        const auto request = onlyRequest();
        EXPECT_EQ(request.method, c.verb);
        EXPECT_EQ(request.body, c.body);
        // Content-Length is sent even for an empty POST ("0"). The length counts raw bytes, so the
        // NUL in the 3-byte body counts as one.
        EXPECT_EQ(request.header("Content-Length"), std::to_string(c.body.size()));
        EXPECT_EQ(request.headerCount("Expect"), 0);
        EXPECT_EQ(request.headerCount("Content-Type"), 1);
        // Seven lines in total: Host, User-Agent, Referer, Accept, Accept-Language, Content-Type
        // and Content-Length. There is no Expect line and only the one Content-Type.
        EXPECT_EQ(request.headerLines.size(), 7u); // Host, User-Agent, four defaults, Content-Length
    }
}

TEST_F(HttpRequestTest, BodyBeyondTheLimitIsTheFailureResult) {
    struct Case {
        const char *what;
        size_t size;
        bool chunked;
        bool arrives;
    };
    const Case cases[] = {
        {"at the limit", net::kPageBodyLimit, false, true},
        {"announced beyond it", net::kPageBodyLimit + 1, false, false},
        {"growing beyond it, length unknown", net::kPageBodyLimit + 1, true, false},
    };
    // 32 MB pass through the simulator here: on a loaded machine under the race detector that
    // takes longer than a page's time-outs allow, and the limit, not the time, is what is tested.
    net::testing::overrideTimeouts(net::Timeouts{std::chrono::minutes(1), std::chrono::minutes(2), std::chrono::minutes(8)});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        serve("/huge", {200, {}, std::string(c.size, 'h'), "application/octet-stream", c.chunked});
        const net::PageResult result = net::httpRequest("http://t.sim.test/huge");
        // A body exactly at the limit arrives whole. One byte more fails as TooLarge with an empty
        // body, whether the length was announced or only found while reading chunks.
        EXPECT_EQ(result.body.size(), c.arrives ? c.size : 0u);
        EXPECT_EQ(result.error.failure, c.arrives ? net::Failure::None : net::Failure::TooLarge);
    }
}

TEST_F(HttpRequestTest, ProxyOnlyForHttpAndOnlyWhenNamed) {
    // The proxy is the simulator's own plain port, so a proxied request shows up in the simulator
    // with the full address as its target.
    const std::string proxy = "127.0.0.1:" + std::to_string(sim().port());
    // With the proxy, the request goes to it with the whole address on the request line.
    net::setRoutes({{"", 443, "127.0.0.1", sim().tlsPort()}});
    net::PageRequest viaProxy;
    viaProxy.address = "http://far.sim.test/x";
    viaProxy.proxy = proxy;
    net::httpRequest(viaProxy);
    ASSERT_EQ(sim().requests().size(), 1u);
    EXPECT_EQ(sim().requests().front().target, "http://far.sim.test/x");

    // https does not use it; an empty proxy is none.
    sim().clearRequests();
    sim().routeAllHosts();
    for (const char *address : {"https://secure.sim.test/y", "http://t.sim.test/z"}) {
        net::PageRequest args;
        args.address = address;
        // Only the https address is given the proxy; the http one gets an empty string.
        args.proxy = std::string(address).substr(0, 5) == "https" ? proxy : std::string();
        net::httpRequest(args);
    }
    const auto requests = sim().requests();
    ASSERT_EQ(requests.size(), 2u);
    // The https request arrives over TLS with a path-only target, so the proxy it was given was
    // not used.
    EXPECT_EQ(requests[0].target, "/y");
    EXPECT_TRUE(requests[0].secure);
    EXPECT_EQ(requests[1].target, "/z");
}

TEST_F(HttpRequestTest, FailedRequestStillMergesCookies) {
    // Nothing listens where this route points.
    net::setRoutes({{"", 0, "127.0.0.1", 1}});
    net::PageRequest args;
    args.address = "http://t.sim.test/";
    args.cookies = "a = 1;b=2;c=deleted";
    const net::PageResult failed = net::httpRequest(args);
    EXPECT_EQ(failed.error.failure, net::Failure::NoConnection);
    EXPECT_FALSE(failed.error.why.empty());
    EXPECT_EQ(failed.status, 0);
    EXPECT_EQ(failed.body, "");
    EXPECT_EQ(failed.headerBlock, "");
    EXPECT_EQ(failed.location, "");
    EXPECT_EQ(failed.setCookies, "");
    // Although nothing came back, the given cookies are still normalized: blanks are removed and
    // c=deleted is dropped, giving "a=1; b=2".
    EXPECT_EQ(failed.cookies, "a=1; b=2");

    // No host at all: nothing is sent and the cookies stay as given.
    net::PageRequest nothing;
    nothing.address = "";
    nothing.cookies = "a = 1";
    const net::PageResult unsent = net::httpRequest(nothing);
    EXPECT_EQ(unsent.error.failure, net::Failure::BadAddress);
    EXPECT_EQ(unsent.body, "");
    // With no host the request is not attempted at all, and the cookies come back exactly as
    // given, blanks included.
    EXPECT_EQ(unsent.cookies, "a = 1");
}

TEST_F(HttpRequestTest, AddressWithAControlCharacterIsRefusedBeforeAnythingIsSent) {
    // Such an address would add header lines of its own through the Referer line.
    const std::string addresses[] = {
        "http://t.sim.test/a\r\nX-Injected: 1",
        "http://t.sim.test/a\nX-Injected: 1",
        "http://t.sim.test/a\rb",
        "http://t.sim.test/a\tb",
        std::string("http://t.sim.test/a\0b", 21),
        "http://t.sim.test/a\x01",
        "http://t.sim.test/a\x7F",
        "http://t.sim.\ntest/a",
    };
    for (const std::string &address : addresses) {
        SCOPED_TRACE(::testing::PrintToString(address));
        net::PageRequest args;
        args.address = address;
        args.cookies = "a = 1";
        const net::PageResult result = net::httpRequest(args);
        EXPECT_EQ(result.error.failure, net::Failure::BadAddress);
        EXPECT_EQ(result.body, "");
        EXPECT_EQ(result.cookies, "a = 1");
        EXPECT_EQ(result.headerBlock, "");

        net::HttpDownloader downloader;
        // The downloader and the size probe refuse the same addresses, with BadAddress rather than
        // a connection attempt.
        EXPECT_FALSE(downloader.open("GET", address));
        EXPECT_FALSE(downloader.send());
        std::string directory = ::testing::TempDir();
        EXPECT_EQ(downloader.downloadToFile(directory, "x.bin").error.failure, net::Failure::BadAddress);
        EXPECT_EQ(net::probeFileSize(address).error.failure, net::Failure::BadAddress);
    }
    // None of these addresses produced a request at the simulator.
    EXPECT_TRUE(sim().requests().empty());
}

TEST_F(HttpRequestTest, DownloadHeaderWithALineBreakIsRefused) {
    net::HttpDownloader downloader;
    ASSERT_TRUE(downloader.open("GET", "http://t.sim.test/h"));
    // A value with a line break is refused, and so is a name with one. Only the later clean
    // Referer is kept.
    EXPECT_FALSE(downloader.setRequestHeader("Referer", "http://x/\r\nX-Injected: 1"));
    EXPECT_FALSE(downloader.setRequestHeader("X-A\nX-Injected", "1"));
    EXPECT_TRUE(downloader.setRequestHeader("Referer", "http://x/"));
    EXPECT_TRUE(downloader.send());
    const auto request = onlyRequest();
    EXPECT_EQ(request.headerCount("X-Injected"), 0);
    EXPECT_EQ(request.header("Referer"), "http://x/");
}

TEST_F(HttpRequestTest, ConcurrentRequestsKeepTheirOwnCookies) {
    serve("/echo", {200, {{"Set-Cookie", "seen=1; path=/"}}, "ok"});
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    // 8 threads × 5 rounds = 40 requests. Each request's result must carry its own "me=i" behind
    // the shared "seen=1", never another thread's cookie.
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([i, &good] {
            for (int round = 0; round < 5; ++round) {
                net::PageRequest args;
                args.address = "http://t.sim.test/echo?" + std::to_string(i);
                args.cookies = "me=" + std::to_string(i);
                const net::PageResult result = net::httpRequest(args);
                if (result.body == "ok" && result.cookies == "seen=1; me=" + std::to_string(i))
                    ++good;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(good.load(), 40);
    EXPECT_EQ(sim().requests().size(), 40u);
}

TEST_F(HttpRequestTest, AbortEndsARunningRequestAndRefusesLaterOnes) {
    sim().setFault(kTestHost, servicesim::Fault::Stall);
    net::PageResult aborted;
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([&] { aborted = net::httpRequest("http://t.sim.test/slow"); });
    // Waiting until the simulator has the request makes sure the abort hits a transfer that is
    // already running.
    while (sim().requests().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    net::abortAllTransfers();
    worker.join();
    EXPECT_EQ(aborted.error.failure, net::Failure::Stopped);
    EXPECT_EQ(aborted.body, "");
    // Far below the 30 s the silent server would otherwise be given.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    sim().clearFaults();
    sim().clearRequests();
    // The abort stays in force: a later request fails as Stopped without reaching the server,
    // until resumeTransfers lifts it.
    EXPECT_EQ(net::httpRequest("http://t.sim.test/later").error.failure, net::Failure::Stopped);
    EXPECT_TRUE(sim().requests().empty());
    net::testing::resumeTransfers();
    EXPECT_NE(net::httpRequest("http://t.sim.test/later").body, "");
}

// A stop signal ends the requests, probes and downloads made under it at once, and only those: a
// request of another thread to the same silent server keeps waiting until its own end.
TEST_F(HttpRequestTest, StopSignalEndsOnlyTheTransfersMadeUnderIt) {
    sim().setFault(kTestHost, servicesim::Fault::Stall);
    struct Case {
        const char *name;
        std::function<net::Failure()> run;
    };
    const Case cases[] = {
        {"page request", [] { return net::httpRequest("http://t.sim.test/slow").error.failure; }},
        {"size probe", [] { return net::probeFileSize("http://t.sim.test/slow").error.failure; }},
        {"download",
         [] {
             net::HttpDownloader downloader;
             downloader.open("GET", "http://t.sim.test/slow");
             downloader.send();
             std::string directory = ::testing::TempDir();
             return downloader.downloadToFile(directory, "stopped.bin").error.failure;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim().clearRequests();
        const net::StopSignal stop;
        // An empty optional means the transfer has not ended, which is different from any failure
        // value it could return.
        std::optional<net::Failure> stopped, other;
        std::thread outside([&] { other = net::httpRequest("http://t.sim.test/other").error.failure; });
        std::thread under([&] {
            const net::StopSignal::Scope scope(stop);
            stopped = c.run();
        });
        // Both threads' requests must reach the stalled server first, so that stopping hits two
        // running transfers and affects only one of them.
        while (sim().requests().size() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop.stop();
        under.join();
        EXPECT_EQ(stopped, net::Failure::Stopped);
        EXPECT_FALSE(other.has_value()); // still waiting on the silent server
        // The outside request only ends by abort. Transfers are then resumed so that the next case
        // and the check below can run.
        net::abortAllTransfers();
        outside.join();
        net::testing::resumeTransfers();
        // A later transfer under the stopped signal fails without reaching the server.
        sim().clearRequests();
        {
            // The scope ties transfers made on this thread to the already stopped signal.
            const net::StopSignal::Scope scope(stop);
            EXPECT_EQ(c.run(), net::Failure::Stopped);
        }
        EXPECT_TRUE(sim().requests().empty());
    }
}

TEST(ServiceTable, DemoRoutesCoverEveryServiceHost) {
    // The current routes are saved and restored at the end, so that later tests keep the
    // simulator's table.
    const auto saved = net::routes();
    net::clearRoutes();
    net::installDemoRoutes();
    const auto table = net::routes();
    // A demo port of 0 means no demo routes are installed. Otherwise there is one route per
    // service host, each sending any port (0) to the local demo port.
    if (net::demoSimulatorPort() == 0) {
        EXPECT_TRUE(table.empty());
    } else {
        ASSERT_EQ(table.size(), net::serviceHosts().size());
        for (const net::Route &route : table) {
            EXPECT_EQ(route.port, 0);
            EXPECT_EQ(route.toHost, "127.0.0.1");
            EXPECT_EQ(route.toPort, net::demoSimulatorPort());
        }
    }
    // The service host list has 21 entries whether or not demo routes are installed.
    EXPECT_EQ(net::serviceHosts().size(), 21u);
    net::setRoutes(saved);
}

} // namespace
} // namespace nettest
