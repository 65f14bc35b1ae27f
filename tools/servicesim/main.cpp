// service-sim: the stand-in for every outside web service, as a process.
//
//   service-sim [--port N] [--tls] [--version V] [--captcha TEXT] [--duration SECONDS]
//               [--update-size BYTES] [--fault HOST=KIND]... [--throttle HOST=BYTES_PER_SECOND]...
//               [--latency MS] [--bandwidth BYTES_PER_SECOND] [--request-log FILE] [--player-cors]
//
// Every host is served by its Host header, so `curl --connect-to ::127.0.0.1:N http://v.pptv.com/...`
// reaches the PPTV stand-in. KIND is one of refuse, reset, stall, stall-mid-body, short-body, 404,
// 500, oversized-headers, empty-body, trickle, hangup. --latency sets the round-trip time of the
// simulated network (a new connection waits it once, a TLS handshake once more, every answer once);
// --bandwidth the bytes per second all answers share. --request-log appends every request as it
// arrives, and every feedback post, to FILE as one JSON object a line, for a test that drives the
// program from outside. --player-cors makes the player hosts allow pages of any origin to read
// their files (Access-Control-Allow-Origin: *), which real hosts do not.

#include "Simulator.h"
#include "text/Text.h"

#include <QGuiApplication>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

int usage() {
    std::fprintf(stderr, "usage: service-sim [--port N] [--tls] [--version V] [--captcha TEXT] [--duration SECONDS]\n"
                         "                   [--update-size BYTES] [--fault HOST=KIND]... [--throttle HOST=BPS]...\n"
                         "                   [--latency MS] [--bandwidth BPS] [--request-log FILE] [--player-cors]\n");
    return 2;
}

// A JSON string of bytes: ASCII as it stands, every other byte as \u00XX, so GBK or broken UTF-8
// never makes the line unreadable.
std::string jsonText(std::string_view bytes) {
    std::string quoted = "\"";
    for (const unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            quoted += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            quoted += escape;
        }
    }
    return quoted + "\"";
}

long long epochMilliseconds(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// Appends the requests and feedback posts the simulator records to a file, a tenth of a second
// after they arrive at the latest, until `stop` is set (then once more).
void writeRequestLog(const servicesim::Simulator &simulator, const std::string &path, const std::atomic<bool> &stop) {
    std::ofstream log(path, std::ios::app | std::ios::binary);
    std::size_t requestsWritten = 0, postsWritten = 0;
    const auto steadyStart = std::chrono::steady_clock::now();
    const auto wallStart = std::chrono::system_clock::now();
    for (bool last = false; !last;) {
        last = stop.load();
        const std::vector<servicesim::RecordedRequest> requests = simulator.requests();
        for (; requestsWritten < requests.size(); ++requestsWritten) {
            const servicesim::RecordedRequest &r = requests[requestsWritten];
            const auto arrived = wallStart + std::chrono::duration_cast<std::chrono::system_clock::duration>(r.time - steadyStart);
            log << "{\"time\":" << epochMilliseconds(arrived) << ",\"method\":" << jsonText(r.method)
                << ",\"host\":" << jsonText(r.host) << ",\"path\":" << jsonText(r.path)
                << ",\"target\":" << jsonText(r.target) << ",\"cookie\":" << jsonText(r.header("Cookie"))
                << ",\"secure\":" << (r.secure ? "true" : "false") << "}\n";
        }
        const std::vector<servicesim::FeedbackPost> posts = simulator.feedbackPosts();
        for (; postsWritten < posts.size(); ++postsWritten) {
            const servicesim::FeedbackPost &p = posts[postsWritten];
            log << "{\"time\":" << epochMilliseconds(std::chrono::system_clock::now())
                << ",\"feedback\":true,\"captcha\":" << jsonText(p.captcha)
                << ",\"accepted\":" << (p.accepted ? "true" : "false") << "}\n";
        }
        log.flush();
        if (!last)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace

int main(int argc, char **argv) {
    // Pictures are drawn with fonts, which need a GUI application but no display.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication application(argc, argv);

    servicesim::Simulator::Options options;
    options.port = 18080;
    options.tls = false;
    servicesim::Scenario scenario;
    std::vector<std::pair<std::string, servicesim::Fault>> faults;
    std::string requestLog;
    // The update download is slowed down so its progress can be watched.
    std::vector<std::pair<std::string, std::size_t>> throttles = {{std::string(net::kUpdateFileHost), 1'000'000}};
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        auto split = [](const std::string &pair) {
            const size_t equals = pair.find('=');
            return std::make_pair(pair.substr(0, equals), equals == std::string::npos ? "" : pair.substr(equals + 1));
        };
        // A number argument that is no number (or out of range) is a usage error.
        auto number = [&](std::string_view digits, std::int64_t most) {
            const std::optional<std::int64_t> parsed = text::decimalValue(digits);
            if (!parsed || *parsed > most) {
                std::fprintf(stderr, "service-sim: %s wants a number up to %lld, not \"%.*s\"\n",
                             argument.c_str(), static_cast<long long>(most), static_cast<int>(digits.size()),
                             digits.data());
                std::exit(usage());
            }
            return *parsed;
        };
        if (argument == "--port") {
            options.port = static_cast<int>(number(value(), 65535));
        } else if (argument == "--tls") {
            options.tls = true;
        } else if (argument == "--version") {
            scenario.version = value();
        } else if (argument == "--captcha") {
            scenario.captchaText = value();
        } else if (argument == "--duration") {
            // A negative duration leaves the duration out of the show pages.
            const std::string duration = value();
            const bool negative = !duration.empty() && duration.front() == '-';
            const int seconds =
                static_cast<int>(number(std::string_view(duration).substr(negative ? 1 : 0), 1'000'000));
            scenario.defaultDuration = negative ? -seconds : seconds;
        } else if (argument == "--update-size") {
            scenario.updateFileSize = static_cast<std::size_t>(number(value(), std::int64_t{1} << 32));
        } else if (argument == "--fault") {
            const auto [host, kind] = split(value());
            const servicesim::Fault fault = servicesim::faultFromName(kind);
            if (fault == servicesim::Fault::None)
                return usage();
            faults.emplace_back(host, fault);
        } else if (argument == "--latency") {
            options.latency = std::chrono::milliseconds(number(value(), 60'000));
        } else if (argument == "--bandwidth") {
            options.bandwidth = static_cast<std::size_t>(number(value(), std::int64_t{1} << 32));
        } else if (argument == "--request-log") {
            requestLog = value();
        } else if (argument == "--player-cors") {
            scenario.playerCors = true;
        } else if (argument == "--throttle") {
            const auto [host, rate] = split(value());
            throttles.emplace_back(host, static_cast<std::size_t>(number(rate, std::int64_t{1} << 32)));
        } else {
            return usage();
        }
    }

    // SIGINT and SIGTERM are taken by sigwait() below, not by any of the server threads.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    servicesim::Simulator simulator(options);
    simulator.setScenario(scenario);
    for (const auto &[host, fault] : faults)
        simulator.setFault(host, fault);
    for (const auto &[host, rate] : throttles)
        simulator.setThrottle(host, rate);
    if (!simulator.start()) {
        std::fprintf(stderr, "service-sim: cannot listen on %s:%d\n", options.address.c_str(), options.port);
        return 1;
    }
    std::printf("service-sim: serving every service host on %s:%d", options.address.c_str(), simulator.port());
    if (options.tls)
        std::printf(" (TLS on port %d)", simulator.tlsPort());
    std::printf("\n");
    std::fflush(stdout);

    std::atomic<bool> stopLog{false};
    std::thread logWriter;
    if (!requestLog.empty())
        logWriter = std::thread(writeRequestLog, std::cref(simulator), requestLog, std::cref(stopLog));

    int received = 0;
    sigwait(&stopSignals, &received);
    stopLog = true;
    if (logWriter.joinable())
        logWriter.join();
    simulator.stop();
    return 0;
}
