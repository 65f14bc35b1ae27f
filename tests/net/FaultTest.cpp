// Every fault switch of the simulator against the page request, the download and the size probe:
// each ends within the time-outs with a failed result that says what failed (or, where the answer
// is still whole, with that answer), never with a crash or a hang.

#include "NetTest.h"
#include "net/HttpDownloader.h"
#include "net/HttpRequest.h"

namespace nettest {
namespace {

namespace fs = std::filesystem;
using servicesim::Fault;

using net::Failure;

struct Expectation {
    Fault fault;
    Failure page;       // what the page request's result says
    bool bodyArrives;   // its body is the page's (else empty, or an error page)
    Failure file;       // what downloadToFile says
    Failure probe;      // what probeFileSize says
    const char *length; // the size the probe read
};

void PrintTo(const Expectation &expectation, std::ostream *out) { *out << servicesim::faultName(expectation.fault); }

class FaultTest : public NetTest, public ::testing::WithParamInterface<Expectation> {};

TEST_P(FaultTest, EndsWithinTheTimeoutsSayingWhy) {
    const Expectation &expected = GetParam();
    const std::string body(20000, 'b');
    sim().setResponse(kTestHost, "/f", {200, {{"Set-Cookie", "k=v; path=/"}}, body, "application/octet-stream"});
    sim().setFault(kTestHost, expected.fault);
    net::testing::overrideTimeouts(shortTimeouts());
    // Generous: the time-outs plus slack; a hang would take the 30 s default or forever.
    const auto bound = std::chrono::seconds(8);

    auto start = std::chrono::steady_clock::now();
    const net::PageResult page = net::httpRequest("http://t.sim.test/f");
    EXPECT_LT(std::chrono::steady_clock::now() - start, bound);
    EXPECT_EQ(page.error.failure, expected.page)
        << net::failureName(page.error.failure) << ": " << page.error.why;
    EXPECT_EQ(page.ok(), expected.page == Failure::None);
    if (expected.page == Failure::Status)
        EXPECT_NE(page.body.find("<html>"), std::string::npos); // the error page, kept but no page
    else
        EXPECT_TRUE(page.body == (expected.bodyArrives ? body : std::string()))
            << page.body.size() << " bytes";

    start = std::chrono::steady_clock::now();
    const fs::path dir = scratchDirectory();
    net::HttpDownloader downloader;
    downloader.open("GET", "http://t.sim.test/f");
    downloader.send();
    std::string directory = dir.string();
    const net::DownloadResult file = downloader.downloadToFile(directory, "f.bin");
    EXPECT_EQ(file.error.failure, expected.file)
        << net::failureName(file.error.failure) << ": " << file.error.why;
    EXPECT_EQ(fs::exists(dir / "f.bin"), expected.file == Failure::None);
    EXPECT_FALSE(fs::exists(dir / "f.bin.part"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, bound);

    start = std::chrono::steady_clock::now();
    const net::SizeProbe probe = net::probeFileSize("http://t.sim.test/f");
    EXPECT_EQ(probe.error.failure, expected.probe)
        << net::failureName(probe.error.failure) << ": " << probe.error.why;
    EXPECT_EQ(probe.length, expected.length);
    EXPECT_LT(std::chrono::steady_clock::now() - start, bound);
}

INSTANTIATE_TEST_SUITE_P(
    EveryFault, FaultTest,
    ::testing::Values(
        Expectation{Fault::Refuse, Failure::Reset, false, Failure::Reset, Failure::Reset, ""},
        Expectation{Fault::Reset, Failure::Reset, false, Failure::Reset, Failure::None, "20000"},
        Expectation{Fault::Stall, Failure::TimedOut, false, Failure::TimedOut, Failure::TimedOut, ""},
        Expectation{Fault::StallMidBody, Failure::TimedOut, false, Failure::TimedOut, Failure::None, "20000"},
        Expectation{Fault::ShortBody, Failure::Reset, false, Failure::Reset, Failure::None, "20000"},
        Expectation{Fault::Status404, Failure::Status, false, Failure::Status, Failure::Status, ""},
        Expectation{Fault::Status500, Failure::Status, false, Failure::Status, Failure::Status, ""},
        Expectation{Fault::OversizedHeaders, Failure::None, true, Failure::None, Failure::None, "20000"},
        // A whole answer of no bytes: a page that is empty, but no file to keep.
        Expectation{Fault::EmptyBody, Failure::None, false, Failure::NoLength, Failure::None, "0"},
        // Bytes keep coming, so only the deadline ends the transfer.
        Expectation{Fault::Trickle, Failure::TimedOut, false, Failure::TimedOut, Failure::None, "20000"}),
    [](const ::testing::TestParamInfo<Expectation> &info) {
        std::string name = servicesim::faultName(info.param.fault);
        for (char &c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return "Fault_" + name;
    });

} // namespace
} // namespace nettest
