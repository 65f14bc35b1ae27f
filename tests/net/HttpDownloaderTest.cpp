// The streaming download and the size probe against the simulator.

#include "NetTest.h"
#include "net/HttpDownloader.h"
#include "text/Gbk.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

namespace nettest {
namespace {

namespace fs = std::filesystem;
using servicesim::CannedResponse;
using Clock = std::chrono::steady_clock;

// Reads the file as raw bytes, so comparing the result with == against a body checks every byte,
// including zeros.
std::string readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Bytes that depend on both the position and the 256-byte block, so a piece that is dropped,
// repeated or misplaced changes the file. For example, i=0 gives 0, i=1 gives 7, and i=256 gives
// (1792+1)&0xFF = 1. The pattern includes NUL bytes, which catches any text handling of the body.
std::string patternBytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

// One progress call as the callback received it, plus the moment it arrived and the thread it ran
// on. The tests use these to check the spacing between calls and that no call runs on the test's
// own thread.
struct ProgressCall {
    int callerValue;
    std::int64_t total, done, elapsed;
    Clock::time_point when;
    std::thread::id thread;
};

// Collects the progress calls of a download.
struct ProgressLog {
    // Guards calls, because the callback runs on a thread other than the test's while the test
    // thread reads the log afterwards.
    std::mutex mutex;
    std::vector<ProgressCall> calls;
    // The returned callback holds this, so the log must outlive the download that calls it.
    net::ProgressFunction function() {
        return [this](int value, std::int64_t total, std::int64_t done, std::int64_t elapsed) {
            std::lock_guard lock(mutex);
            calls.push_back({value, total, done, elapsed, Clock::now(), std::this_thread::get_id()});
        };
    }
};

class HttpDownloaderTest : public NetTest {
protected:
    // open, the three headers of the self-update, send; answers what downloadToFile answers.
    net::DownloadResult download(const std::string &address, std::string directory, const std::string &name,
                                 net::ProgressFunction progress = {}, net::HttpDownloader *reuse = nullptr) {
        // A fresh downloader is used unless reuse is given, in which case the whole
        // open/headers/send sequence runs on that one.
        net::HttpDownloader own;
        net::HttpDownloader &downloader = reuse ? *reuse : own;
        // The method is given in lower case; AddressSplit shows that "get" still goes out as
        // "GET".
        downloader.open("get", address);
        downloader.setRequestHeader("Accept", "*/*");
        downloader.setRequestHeader("Referer", std::string(net::kBoardHomeAddress));
        // The value starts with a blank, and setRequestHeader adds none after the colon, so the
        // line goes out as "User-Agent: Mozilla/...".
        downloader.setRequestHeader("User-Agent", " Mozilla/5.0 (Windows NT 6.1; WOW64; rv:23.0) Gecko/20100101 Firefox/23.0");
        downloader.send();
        // 123 is handed back unchanged as the first argument of every progress call, which the
        // first test checks on the last call.
        return downloader.downloadToFile(directory, name, std::move(progress), 123);
    }
    bool leftovers(const fs::path &directory) { return !fs::is_empty(directory); }
};

// A 12,000-byte body cut into pieces of at most 5,120 bytes needs at least 3 pieces (5,120 + 5,120
// + 1,760). That is why the test expects pieceCount to be at least 3 and largestPiece to be at
// most 5,120.
TEST_F(HttpDownloaderTest, BodyArrivesInPiecesOfAtMost5120BytesAndProgressEndsAtTotal) {
    const std::string body = patternBytes(12000);
    sim().setResponse(kTestHost, "/file.bin", {200, {}, body, "application/octet-stream"});
    // A folder whose name holds a character GBK lacks takes the file as any other does.
    const fs::path dir = scratchDirectory() / fs::path(u8"한국 岚影");
    // The folder must exist beforehand, because a missing directory is a File failure (see
    // AnswersZero...).
    fs::create_directory(dir);
    ProgressLog log;
    net::HttpDownloader downloader;
    ASSERT_TRUE(downloader.open("GET", "http://t.sim.test/file.bin"));
    ASSERT_TRUE(downloader.send());
    EXPECT_EQ(downloader.responseHeader("Content-Length"), "12000");
    const net::DownloadResult result =
        downloader.downloadToFile(dir, fs::path(u8"岚影迷.exe.tmp"), log.function(), 123);
    ASSERT_TRUE(result.ok()) << result.error.why;
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.written, result.length);

    EXPECT_TRUE(readFile(dir / fs::path(u8"岚影迷.exe.tmp")) == body);
    // Exactly one entry: the finished file, with no part file or other leftover beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    EXPECT_LE(downloader.largestPiece(), 5120u);
    EXPECT_GE(downloader.pieceCount(), 3u);
    ASSERT_FALSE(log.calls.empty());
    const ProgressCall &last = log.calls.back();
    EXPECT_EQ(last.callerValue, 123);
    EXPECT_EQ(last.total, 12000);
    EXPECT_EQ(last.done, 12000);
    // Every progress call arrives on another thread, so the callback must be safe to call from
    // there; ProgressLog locks for this reason.
    for (const ProgressCall &call : log.calls)
        EXPECT_NE(call.thread, std::this_thread::get_id());
}

TEST_F(HttpDownloaderTest, ProgressAtMostOnceASecondWithGrowingCounts) {
    // 60,000 bytes at 25,000 bytes a second: about two and a half seconds of download.
    sim().setResponse(kTestHost, "/slow.bin", {200, {}, patternBytes(60000), "application/octet-stream"});
    // At 25,000 bytes a second, 60,000 bytes take about 2.4 s. That leaves room for calls near 1 s
    // and 2 s plus the final one, hence the check for at least 3 calls.
    sim().setThrottle(kTestHost, 25000);
    std::string directory = scratchDirectory().string();
    ProgressLog log;
    ASSERT_TRUE(download("http://t.sim.test/slow.bin", directory, "slow.bin", log.function()).ok());

    ASSERT_GE(log.calls.size(), 3u);
    // The calls while bytes arrive come a second apart; the final one comes as the download ends.
    for (size_t i = 1; i + 1 < log.calls.size(); ++i) {
        EXPECT_GE(log.calls[i].when - log.calls[i - 1].when, std::chrono::milliseconds(950)) << "call " << i;
        EXPECT_GT(log.calls[i].done, log.calls[i - 1].done);
        EXPECT_GE(log.calls[i].elapsed, log.calls[i - 1].elapsed);
    }
    const ProgressCall &last = log.calls.back();
    EXPECT_EQ(last.done, 60000);
    // The final call repeats the elapsed time of the call before it, plus 50 ms.
    EXPECT_EQ(last.elapsed, log.calls[log.calls.size() - 2].elapsed + 50);
}

// The progress thread looks once a second, but the download's end wakes it: a small file with a
// progress function is done as soon as its bytes are in, not at the progress thread's next look.
// With the looks an hour apart, a download that ends at all was woken by its end.
TEST_F(HttpDownloaderTest, ASmallDownloadWithProgressEndsWithoutWaitingForTheNextLook) {
    sim().setResponse(kTestHost, "/small.bin", {200, {}, patternBytes(2000), "application/octet-stream"});
    const std::string directory = scratchDirectory().string();
    net::testing::setProgressLookPeriod(std::chrono::hours(1));
    ProgressLog log;
    auto finished = std::async(std::launch::async, [&] {
        return download("http://t.sim.test/small.bin", directory, "small.bin", log.function()).ok();
    });
    // If the future is still not ready after two minutes, the test exits at once. A future from
    // std::async blocks in its destructor until the task ends, so returning normally would hang
    // the test for the hour-long look period.
    if (finished.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
        // The download sits in the progress thread's hour-long wait: nothing can end it sooner.
        std::fprintf(stderr, "FAILED: the download waited for the progress thread's next look\n");
        std::_Exit(1);
    }
    // The one-second period is restored before the next test, since the setting outlives this
    // test.
    net::testing::setProgressLookPeriod(std::chrono::seconds(1));
    EXPECT_TRUE(finished.get());
    ASSERT_FALSE(log.calls.empty());
    EXPECT_EQ(log.calls.back().done, 2000);
}

TEST_F(HttpDownloaderTest, RequestHeadersAreReplacedOrAddedWithoutABlankAfterTheColon) {
    net::HttpDownloader downloader;
    // setRequestHeader refuses before open, because there is no request yet to hold the header.
    EXPECT_FALSE(downloader.setRequestHeader("Accept", "*/*")); // not opened yet
    ASSERT_TRUE(downloader.open("GET", "http://t.sim.test/h"));
    EXPECT_TRUE(downloader.setRequestHeader("Accept", "*/*"));
    EXPECT_TRUE(downloader.setRequestHeader("Referer", "http://x/"));
    EXPECT_TRUE(downloader.setRequestHeader("User-Agent", " Agent/1"));
    EXPECT_TRUE(downloader.setRequestHeader("referer", "http://y/")); // replaces, any case
    EXPECT_TRUE(downloader.setRequestHeader("X-Empty", ""));
    // An empty value is accepted (X-Empty:), but an empty name is refused and adds nothing.
    EXPECT_FALSE(downloader.setRequestHeader("", "v"));
    EXPECT_TRUE(downloader.send());
    const auto requests = sim().requests();
    ASSERT_EQ(requests.size(), 1u);
    // Host comes first with a blank after its colon. Set headers follow in the order they were
    // first set, joined as name + ":" + value, so " Agent/1" becomes "User-Agent: Agent/1".
    EXPECT_EQ(requests[0].headerLines, (std::vector<std::string>{"Host: t.sim.test", "Accept:*/*", "referer:http://y/",
                                                                 "User-Agent: Agent/1", "X-Empty:"}));
}

TEST_F(HttpDownloaderTest, AddressSplit) {
    // A route for 8443 to the TLS side, ahead of the catch-all.
    auto table = sim().routes();
    table.insert(table.begin(), {"", 8443, "127.0.0.1", sim().tlsPort()});
    net::setRoutes(table);
    struct Case {
        const char *address, *hostLine, *target;
        bool secure;
    };
    // The cases show how an address is split. The host is lower-cased, and a non-default port
    // stays on the Host line. A missing path becomes "/", the path keeps its case, and an address
    // without a scheme is sent as plain http.
    for (const Case &c : {Case{"https://Secure.Sim.Test:8443/a/b?c", "secure.sim.test:8443", "/a/b?c", true},
                          Case{"http://t.sim.test", "t.sim.test", "/", false},
                          Case{"t.sim.test/Mixed/Case", "t.sim.test", "/Mixed/Case", false}}) {
        SCOPED_TRACE(c.address);
        sim().clearRequests();
        net::HttpDownloader downloader;
        ASSERT_TRUE(downloader.open("get", c.address));
        EXPECT_TRUE(downloader.send());
        const auto requests = sim().requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].header("Host"), c.hostLine);
        EXPECT_EQ(requests[0].target, c.target);
        EXPECT_EQ(requests[0].secure, c.secure);
    }
}

TEST_F(HttpDownloaderTest, AnswersZeroAndLeavesNoFileForIncompleteOrWrongAnswers) {
    const std::string body = patternBytes(9000);
    sim().setResponse(kTestHost, "/ok.bin", {200, {}, body, "application/octet-stream"});
    sim().setResponse(kTestHost, "/chunked.bin", {200, {}, body, "application/octet-stream", true});
    sim().setResponse(kTestHost, "/missing.bin", {404, {}, "<html>gone</html>"});
    sim().setResponse(kTestHost, "/moved.bin", {302, {{"Location", "http://t.sim.test/ok.bin"}}, ""});
    sim().setResponse("short.sim.test", "/short.bin", {200, {}, body, "application/octet-stream"});
    sim().setFault("short.sim.test", servicesim::Fault::ShortBody);
    const fs::path dir = scratchDirectory();

    using net::Failure;
    struct Case {
        const char *what;
        std::string address, directory, name;
        Failure failure;
    };
    const Case cases[] = {
        {"no Content-Length", "http://t.sim.test/chunked.bin", dir.string(), "a.bin", Failure::NoLength},
        {"status 404", "http://t.sim.test/missing.bin", dir.string(), "a.bin", Failure::Status},
        {"fewer bytes than announced", "http://short.sim.test/short.bin", dir.string(), "a.bin",
         Failure::Reset},
        {"directory missing", "http://t.sim.test/ok.bin", (dir / "nowhere").string(), "a.bin", Failure::File},
        {"file cannot be created", "http://t.sim.test/ok.bin", dir.string(), "nowhere/a.bin", Failure::File},
        {"refused", "http://t.sim.test/ok.bin", dir.string(), "a.bin", Failure::NoConnection},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // "refused" is the last case because it replaces the route table with one pointing at port
        // 1, where nothing listens. routeAllHosts below restores the routes for the rest of the
        // test.
        if (std::string(c.what) == "refused")
            net::setRoutes({{"", 0, "127.0.0.1", 1}});
        ProgressLog log;
        const net::DownloadResult result = download(c.address, c.directory, c.name, log.function());
        EXPECT_EQ(result.error.failure, c.failure)
            << net::failureName(result.error.failure) << ": " << result.error.why;
        EXPECT_FALSE(result.error.why.empty());
        // After every failure the directory is still empty: neither the file nor a part file
        // survives.
        EXPECT_TRUE(fs::is_empty(dir));
        // No progress call reports done equal to total, so a caller watching progress never sees a
        // failed download as complete.
        for (const ProgressCall &call : log.calls)
            EXPECT_NE(call.done, call.total);
    }

    // A redirect is followed to the file; a failed download leaves an earlier file alone.
    sim().routeAllHosts();
    // The 302 answer's Location is followed, and the file holds the target's 9,000 bytes, not the
    // redirect's empty body.
    EXPECT_TRUE(download("http://t.sim.test/moved.bin", dir.string(), "a.bin").ok());
    EXPECT_TRUE(readFile(dir / "a.bin") == body);
    // The short download targets the same name, yet the file written before keeps its content.
    EXPECT_FALSE(download("http://short.sim.test/short.bin", dir.string(), "a.bin").ok());
    EXPECT_TRUE(readFile(dir / "a.bin") == body);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(HttpDownloaderTest, ContentLengthIsFoundInAnyCaseWithOrWithoutABlank) {
    const std::string body = patternBytes(2000);
    const fs::path dir = scratchDirectory();
    const char *lines[] = {
        "Content-Length: 2000",
        "content-length: 2000",
        "Content-Length:2000",
        "CONTENT-LENGTH:\t2000 ",
        "X-Content-Length: 9\r\nContent-Length: 2000", // only a whole name counts
    };
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        // A raw answer is sent exactly as written, so each header line reaches the client in the
        // spelling under test.
        CannedResponse answer;
        answer.raw = std::string("HTTP/1.1 200 OK\r\n") + line +
                     "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n" + body;
        sim().setResponse(kTestHost, "/v.bin", answer);

        net::HttpDownloader downloader;
        ASSERT_TRUE(downloader.open("GET", "http://t.sim.test/v.bin"));
        ASSERT_TRUE(downloader.send());
        EXPECT_EQ(downloader.responseHeader("Content-Length"), "2000");
        // The lookup ignores case in the name asked for, as well as in the line received.
        EXPECT_EQ(downloader.responseHeader("content-LENGTH"), "2000");
        std::string directory = dir.string();
        EXPECT_TRUE(downloader.downloadToFile(directory, "v.bin").ok());
        EXPECT_TRUE(readFile(dir / "v.bin") == body);
        // probeFileSize reads the same line through a HEAD request and must parse it the same way.
        EXPECT_EQ(net::probeFileSize("http://t.sim.test/v.bin").length, "2000");
    }
}

TEST_F(HttpDownloaderTest, ResponseHeaderOfAMissingNameIsTheWholeHeaderText) {
    sim().setResponse(kTestHost, "/h", {200, {{"X-Tight", "value"}}, "12345"});
    net::HttpDownloader downloader;
    downloader.open("GET", "http://t.sim.test/h");
    downloader.send();
    EXPECT_EQ(downloader.responseHeader("x-tight"), "value");
    // For a name that is not present, responseHeader returns the whole header text, which begins
    // with the status line.
    EXPECT_EQ(downloader.responseHeader("Missing").substr(0, 15), "HTTP/1.1 200 OK");
    // "Tight" is only the tail of "X-Tight", so it counts as missing and also gives back the whole
    // text.
    EXPECT_EQ(downloader.responseHeader("Tight").substr(0, 15), "HTTP/1.1 200 OK");
}

TEST_F(HttpDownloaderTest, ProbeFileSize) {
    sim().setResponse(kTestHost, "/partial", {206, {}, std::string(1234, 'x')});
    sim().setResponse(kTestHost, "/chunked", {200, {}, "abc", "text/plain", true});
    const std::string updateAddress = servicesim::updateFileAddressFor("1.3");
    using net::Failure;
    struct Case {
        std::string address;
        long status;
        const char *length;
        Failure failure;
    };
    const Case cases[] = {
        {updateAddress, 200, "2500000", Failure::None},
        {"http://t.sim.test/partial", 206, "1234", Failure::None},
        {"http://t.sim.test/missing", 404, "", Failure::Status},
        {"http://t.sim.test/chunked", 200, "", Failure::NoLength},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        const net::SizeProbe probe = net::probeFileSize(c.address);
        EXPECT_EQ(probe.status, c.status);
        EXPECT_EQ(probe.length, c.length);
        EXPECT_EQ(probe.error.failure, c.failure);
    }
    // Every probe asks with HEAD, one request per case. The count of 4 also shows that nothing was
    // retried or followed.
    for (const auto &request : sim().requests())
        EXPECT_EQ(request.method, "HEAD");
    EXPECT_EQ(sim().requests().size(), 4u);
}

} // namespace
} // namespace nettest
