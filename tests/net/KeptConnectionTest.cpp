// Page requests keep their connections for later ones: the bytes on the wire and the cookies stay
// each caller's own, a connection the server closed is not used, a post is never sent twice; and
// several pages fetched together over kept connections.

#include "NetTest.h"
#include "net/HttpRequest.h"

#include <QProcess>
#include <QStandardPaths>

#include <fstream>
#include <map>
#include <set>
#include <thread>

namespace nettest {
namespace {

using namespace std::chrono_literals;
using servicesim::CannedResponse;

class KeptConnectionTest : public NetTest {
protected:
    // Canned responses are keyed by host and path, so each test registers only the paths it
    // fetches, all under kTestHost unless another host is named.
    void serve(const std::string &path, CannedResponse response) { sim().setResponse(kTestHost, path, std::move(response)); }
};

TEST_F(KeptConnectionTest, LaterRequestGoesOnTheSameConnectionWithOnlyItsOwnLines) {
    // Both schemes run the same checks; clearing the recorded requests first makes the indexes
    // below count only this pass's two requests.
    for (const char *scheme : {"http", "https"}) {
        SCOPED_TRACE(scheme);
        sim().clearRequests();
        serve("/a", {200, {{"Set-Cookie", "session=s1; path=/"}}, "first"});
        serve("/b", {200, {}, "second"});
        const std::string base = std::string(scheme) + "://t.sim.test";

        net::PageRequest first;
        first.address = base + "/a";
        first.cookies = "mine=1";
        const net::PageResult firstResult = net::httpRequest(first);
        EXPECT_EQ(firstResult.body, "first");
        // The server's Set-Cookie value is merged ahead of the caller's own cookie, giving
        // "session=s1; mine=1" in the result.
        EXPECT_EQ(firstResult.cookies, "session=s1; mine=1");
        // Another caller, with no cookies of its own.
        const net::PageResult second = net::httpRequest(base + "/b");
        EXPECT_EQ(second.body, "second");
        // Though it rides the first caller's connection, the second request must neither send nor
        // receive the first caller's cookies.
        EXPECT_EQ(second.cookies, "");
        EXPECT_EQ(second.setCookies, "");

        const auto requests = sim().requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].connection, requests[0].connection);
        EXPECT_EQ(requests[1].secure, std::string(scheme) == "https");
        const std::string agent = "User-Agent: " + std::string(net::kDefaultAgent);
        const std::string defaults[] = {"Accept: */*", "Accept-Language: zh-cn",
                                        "Content-Type: application/x-www-form-urlencoded"};
        // Header order is fixed: Host, agent, a Referer equal to the address itself, the three
        // defaults, then Cookie only when the caller supplied cookies.
        EXPECT_EQ(requests[0].headerLines,
                  (std::vector<std::string>{"Host: t.sim.test", agent, "Referer: " + base + "/a", defaults[0],
                                            defaults[1], defaults[2], "Cookie: mine=1"}));
        EXPECT_EQ(requests[1].headerLines, (std::vector<std::string>{"Host: t.sim.test", agent, "Referer: " + base + "/b",
                                                                     defaults[0], defaults[1], defaults[2]}));
    }
}

TEST_F(KeptConnectionTest, ConnectionTheServerClosedWhileIdleIsNotUsed) {
    serve("/p", {200, {}, "page"});
    // A 50 ms idle limit against a 300 ms sleep leaves a wide margin for the simulator to close
    // the connection before the second fetch.
    sim().setKeepAliveIdle(50ms);
    EXPECT_EQ(net::httpRequest("http://t.sim.test/p").body, "page");
    std::this_thread::sleep_for(300ms); // the simulator has closed the idle connection by now
    EXPECT_EQ(net::httpRequest("http://t.sim.test/p").body, "page");
    const auto requests = sim().requests();
    ASSERT_EQ(requests.size(), 2u);
    // A different connection id shows the client noticed the close and opened a fresh connection,
    // still returning the page.
    EXPECT_NE(requests[1].connection, requests[0].connection);
}

TEST_F(KeptConnectionTest, PostOnAConnectionThatDiesUnansweredIsNotSentAgain) {
    // A kept connection waits; then the server reads the next request and hangs up without an
    // answer. A GET would be tried again on a new connection; a post must not be.
    serve("/form", {200, {}, "ok"});
    EXPECT_EQ(net::httpRequest("http://t.sim.test/form").body, "ok");
    // The fault is set after the first GET, so a kept connection already exists when the post is
    // sent.
    sim().setFault(kTestHost, servicesim::Fault::Hangup);
    net::PageRequest post;
    post.address = "http://t.sim.test/form";
    post.method = net::PageRequest::Method::Post;
    post.body = "Yz0=lytj&Yz4=1234";
    const net::PageResult result = net::httpRequest(post);
    EXPECT_EQ(result.error.failure, net::Failure::Reset);
    EXPECT_EQ(result.body, "");
    const auto requests = sim().requests();
    // Exactly two recorded requests prove the post reached the server once and was not repeated
    // after the hangup.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, "Yz0=lytj&Yz4=1234");
}

TEST_F(KeptConnectionTest, AbortClosesTheKeptConnections) {
    serve("/p", {200, {}, "page"});
    EXPECT_EQ(net::httpRequest("http://t.sim.test/p").body, "page");
    net::abortAllTransfers();
    // Transfers are resumed before fetching again, as in the stop-or-abort test below.
    net::testing::resumeTransfers();
    EXPECT_EQ(net::httpRequest("http://t.sim.test/p").body, "page");
    const auto requests = sim().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].connection, requests[0].connection);
}

// Pages fetched together, in the order they end.
struct Delivered {
    // Results are keyed by address index because pages arrive in the order they end, not the order
    // given.
    std::map<size_t, std::string> bodies;
    std::map<size_t, net::Failure> failures;
    // Counts sink calls separately, since repeated indexes would collapse in the maps.
    int calls = 0;
};

TEST_F(KeptConnectionTest, ManyPagesSendWhatSingleRequestsSendOverAFewConnections) {
    std::vector<std::string> addresses;
    for (int i = 0; i < 9; ++i) {
        const std::string path = "/many/" + std::to_string(i);
        serve(path, {200, {}, "page " + std::to_string(i)});
        addresses.push_back("http://t.sim.test" + path);
    }
    // What a single request of the first address sends.
    net::httpRequest(addresses[0]);
    const std::vector<std::string> single = sim().requests().front().headerLines;
    sim().clearRequests();

    // With 30 ms per answer, three requests are in flight at once rather than finishing one by
    // one.
    sim().setLatency(30ms); // answers overlap
    Delivered got;
    // The sink returns true to ask for the remaining pages.
    net::httpRequestMany(addresses, 3, [&](size_t index, net::PageResult page) {
        ++got.calls;
        got.bodies[index] = std::move(page.body);
        return true;
    });
    EXPECT_EQ(got.calls, 9);
    ASSERT_EQ(got.bodies.size(), 9u);
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(got.bodies[i], "page " + std::to_string(i));

    const auto requests = sim().requests();
    ASSERT_EQ(requests.size(), 9u);
    std::set<int> connections;
    for (const auto &request : requests) {
        std::vector<std::string> expected = single;
        expected[2] = "Referer: http://t.sim.test" + request.target; // the address itself
        EXPECT_EQ(request.headerLines, expected) << request.target;
        connections.insert(request.connection);
    }
    // Three at a time, each connection carrying the next page once it is free.
    EXPECT_LE(connections.size(), 3u);
}

TEST_F(KeptConnectionTest, ManyPagesHandFailuresOnAndStopWhenTold) {
    serve("/ok", {200, {}, "ok"});
    sim().setFault("down.sim.test", servicesim::Fault::Refuse);
    // The empty address fails as BadAddress and the refused host as Reset; both still reach the
    // sink with an empty body.
    const std::vector<std::string> addresses = {"http://t.sim.test/ok", "http://down.sim.test/x", "", "http://t.sim.test/ok"};
    Delivered got;
    net::httpRequestMany(addresses, 2, [&](size_t index, net::PageResult page) {
        ++got.calls;
        got.bodies[index] = std::move(page.body);
        got.failures[index] = page.error.failure;
        return true;
    });
    EXPECT_EQ(got.bodies, (std::map<size_t, std::string>{{0, "ok"}, {1, ""}, {2, ""}, {3, "ok"}}));
    using net::Failure;
    EXPECT_EQ(got.failures,
              (std::map<size_t, Failure>{
                  {0, Failure::None}, {1, Failure::Reset}, {2, Failure::BadAddress}, {3, Failure::None}}));

    // The sink's "no more" ends the fetching: nothing after it is handed on.
    got = {};
    // With one page at a time and a sink that returns false, the first result ends the fetching,
    // so calls stays at 1.
    net::httpRequestMany(addresses, 1, [&](size_t index, net::PageResult page) {
        ++got.calls;
        got.bodies[index] = std::move(page.body);
        return false;
    });
    EXPECT_EQ(got.calls, 1);
}

TEST_F(KeptConnectionTest, ManyPagesEndAtOnceOnStopOrAbort) {
    // Stall keeps the server silent, so no page ever finishes and only stop or abort can end the
    // fetching.
    sim().setFault(kTestHost, servicesim::Fault::Stall);
    const std::vector<std::string> addresses(6, "http://t.sim.test/silent");
    for (const bool byAbort : {false, true}) {
        SCOPED_TRACE(byAbort ? "abort" : "stop");
        sim().clearRequests();
        // Atomic because the worker thread reads the flag while this thread sets it.
        std::atomic<bool> stopNow{false};
        int calls = 0;
        const auto start = std::chrono::steady_clock::now();
        std::thread worker([&] {
            // The last argument is a stop check; the sink counts any call, so a count of zero
            // below shows nothing was handed on.
            net::httpRequestMany(
                addresses, 4, [&](size_t, net::PageResult) { return ++calls > 0; },
                [&] { return stopNow.load(); });
        });
        // Waiting until four requests arrive fills all four slots; the last two addresses are
        // never sent, which the count of 4 below confirms.
        while (sim().requests().size() < 4)
            std::this_thread::sleep_for(5ms);
        if (byAbort)
            net::abortAllTransfers();
        else
            stopNow = true;
        worker.join();
        // Resumed after each pass so the next pass and later tests can fetch after an abort.
        net::testing::resumeTransfers();
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(sim().requests().size(), 4u);
        // Far below the 30 s the silent server would otherwise be given.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    }
}

// curl keeps the simulator's connections too, over http and https, and sees whole answers.
TEST_F(KeptConnectionTest, SimulatorKeepsConnectionsForCurl) {
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty())
        GTEST_SKIP() << "curl is not installed";
    // Writing the simulator's certificate lets curl verify the https pass.
    const std::string ca = (scratchDirectory() / "ca.pem").string();
    std::ofstream(ca) << sim().certificatePem();
    serve("/p", {200, {}, "page"});
    // The 70000-byte body checks that a large answer arrives whole over a kept connection.
    serve("/c", {200, {}, std::string(70000, 'c'), "text/plain", true});
    for (const auto &[scheme, port] : {std::pair{"http", sim().port()}, std::pair{"https", sim().tlsPort()}}) {
        SCOPED_TRACE(scheme);
        sim().clearRequests();
        const QString base = QStringLiteral("%1://t.sim.test").arg(QString::fromLatin1(scheme));
        QProcess client;
        // --connect-to sends every host to the local simulator port; -w prints the connects made
        // and bytes downloaded after each transfer.
        client.start(curl, {QStringLiteral("-s"), QStringLiteral("--cacert"), QString::fromStdString(ca),
                            QStringLiteral("--connect-to"), QStringLiteral("::127.0.0.1:%1").arg(port),
                            QStringLiteral("-w"), QStringLiteral(" %{num_connects} %{size_download}\n"),
                            base + QStringLiteral("/p"), base + QStringLiteral("/c"), base + QStringLiteral("/p")});
        ASSERT_TRUE(client.waitForFinished(20000));
        // Traced: first /p prints "page 1 4" (one new connection, 4 bytes), /c prints 70000 'c'
        // then " 0 70000", last /p prints "page 0 4"; zero connects means curl reused the
        // connection.
        EXPECT_EQ(client.readAllStandardOutput().toStdString(),
                  "page 1 4\n" + std::string(70000, 'c') + " 0 70000\npage 0 4\n");
        const auto requests = sim().requests();
        ASSERT_EQ(requests.size(), 3u);
        // The third request sharing the first one's connection id shows the simulator kept that
        // connection for curl.
        EXPECT_EQ(requests[2].connection, requests[0].connection);
    }
}

} // namespace
} // namespace nettest
