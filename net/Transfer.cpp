#include "net/Transfer.h"

#include "text/Text.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

namespace net {
namespace {

std::atomic<bool> aborted{false};

// Multi handles of the transfers in flight, so an abort can wake each of them from its wait.
std::mutex activeMutex;
std::set<CURLM *> activeMultis;

std::mutex settingsMutex;
std::optional<Timeouts> timeoutOverride;
std::string certificateAuthority;

} // namespace

void abortAllTransfers() {
    aborted.store(true);
    std::lock_guard lock(activeMutex);
    for (CURLM *multi : activeMultis)
        curl_multi_wakeup(multi);
}

namespace testing {

void overrideTimeouts(std::optional<Timeouts> timeouts) {
    std::lock_guard lock(settingsMutex);
    timeoutOverride = timeouts;
}

void setCertificateAuthority(std::string pem) {
    std::lock_guard lock(settingsMutex);
    certificateAuthority = std::move(pem);
}

void resumeTransfers() { aborted.store(false); }

} // namespace testing

namespace detail {
namespace {

Timeouts overriddenOr(const Timeouts &defaults) {
    std::lock_guard lock(settingsMutex);
    return timeoutOverride.value_or(defaults);
}

void ensureCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string routeEntry(const Route &route) {
    return route.host + ":" + (route.port > 0 ? std::to_string(route.port) : std::string()) + ":" +
           route.toHost + ":" + std::to_string(route.toPort);
}

} // namespace

bool abortRequested() { return aborted.load(); }

// libcurl reports the byte counts often while bytes move: each change counts as activity.
int Transfer::onProgress(void *self, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto *transfer = static_cast<Transfer *>(self);
    if (downloaded + uploaded != transfer->bytesSeen_) {
        transfer->bytesSeen_ = downloaded + uploaded;
        transfer->lastActivity_ = std::chrono::steady_clock::now();
    }
    return aborted.load() ? 1 : 0;
}

Transfer::Transfer() {
    ensureCurl();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (multi_) {
        std::lock_guard lock(activeMutex);
        activeMultis.insert(multi_);
    }
}

Transfer::~Transfer() {
    if (multi_) {
        std::lock_guard lock(activeMutex);
        activeMultis.erase(multi_);
    }
    if (added_)
        curl_multi_remove_handle(multi_, easy_);
    if (easy_)
        curl_easy_cleanup(easy_);
    if (multi_)
        curl_multi_cleanup(multi_);
    curl_slist_free_all(connectTo_);
    curl_slist_free_all(headers_);
}

// The one collector of response header blocks.
size_t Transfer::onHeaderLine(char *data, size_t size, size_t count, void *self) {
    auto *transfer = static_cast<Transfer *>(self);
    const std::string_view line(data, size * count);
    if (line.substr(0, 5) == "HTTP/")
        transfer->headerBlock_.clear();
    transfer->headerBlock_.append(line);
    if ((line == "\r\n" || line == "\n") && transfer->headerHook_) {
        long status = 0;
        curl_easy_getinfo(transfer->easy_, CURLINFO_RESPONSE_CODE, &status);
        transfer->headerHook_(status);
    }
    return line.size();
}

size_t Transfer::onBodyBytes(char *data, size_t size, size_t count, void *self) {
    auto *transfer = static_cast<Transfer *>(self);
    const std::string_view piece(data, size * count);
    transfer->bodyBytes_ += piece.size();
    if (transfer->maxBody_ > 0 && transfer->bodyBytes_ > transfer->maxBody_)
        return CURL_WRITEFUNC_ERROR;
    if (transfer->bodySink_ && !transfer->bodySink_(piece))
        return CURL_WRITEFUNC_ERROR;
    return piece.size();
}

void Transfer::configure(const std::string &url, const Limits &limits, const std::string &proxy) {
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy_, CURLOPT_PATH_AS_IS, 1L);
    // The body is handed back exactly as it came.
    curl_easy_setopt(easy_, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // An empty proxy also keeps libcurl from taking one from the environment.
    curl_easy_setopt(easy_, CURLOPT_PROXY, proxy.c_str());

    const Timeouts timeouts = overriddenOr(limits.timeouts);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts.total.count()));
    idle_ = timeouts.idle;
    // An announced length beyond the limit fails before the body; a body of unknown length fails
    // when it grows beyond it.
    maxBody_ = limits.maxBody;
    curl_easy_setopt(easy_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBody_));
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::onHeaderLine);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::onBodyBytes);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);

#if LIBCURL_VERSION_NUM >= 0x075700
    // An aborted transfer must not wait for a name lookup that is still running.
    curl_easy_setopt(easy_, CURLOPT_QUICK_EXIT, 1L);
#endif
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);

    for (const Route &route : *routeSnapshot())
        connectTo_ = curl_slist_append(connectTo_, routeEntry(route).c_str());
    curl_easy_setopt(easy_, CURLOPT_CONNECT_TO, connectTo_);

    std::string ca;
    {
        std::lock_guard lock(settingsMutex);
        ca = certificateAuthority;
    }
    if (!ca.empty()) {
        curl_blob blob{ca.data(), ca.size(), CURL_BLOB_COPY};
        curl_easy_setopt(easy_, CURLOPT_CAINFO_BLOB, &blob);
    }
}

void Transfer::setHeaderLines(const std::vector<std::string> &lines) {
    curl_slist_free_all(headers_);
    headers_ = nullptr;
    auto named = [&lines](std::string_view name) {
        return std::any_of(lines.begin(), lines.end(), [name](std::string_view line) {
            return text::equalsIgnoringAsciiCase(line.substr(0, line.find_first_of(":;")), name);
        });
    };
    for (const std::string &line : lines) {
        // libcurl reads "Name:" with nothing after it as "do not send Name"; "Name;" it sends
        // as "Name:".
        const size_t colon = line.find(':');
        if (colon != std::string::npos && line.find_first_not_of(" \t", colon + 1) == std::string::npos)
            headers_ = curl_slist_append(headers_, (line.substr(0, colon) + ";").c_str());
        else
            headers_ = curl_slist_append(headers_, line.c_str());
    }
    // An empty entry keeps libcurl from adding a line of its own.
    for (const char *own : {"Accept", "Expect", "Content-Type"}) {
        if (!named(own))
            headers_ = curl_slist_append(headers_, (std::string(own) + ":").c_str());
    }
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
}

bool Transfer::drive(const std::function<bool()> &pauseWhen) {
    if (finished_)
        return true;
    if (!added_) {
        if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
            finished_ = true;
            result_ = CURLE_FAILED_INIT;
            return true;
        }
        added_ = true;
    }
    using Clock = std::chrono::steady_clock;
    // Time spent outside drive() (between a download's send and its body) is no silence.
    lastActivity_ = Clock::now();
    for (;;) {
        if (aborted.load()) {
            finished_ = true;
            result_ = CURLE_ABORTED_BY_CALLBACK;
            return true;
        }
        int running = 0;
        curl_multi_perform(multi_, &running);
        int queued = 0;
        while (CURLMsg *message = curl_multi_info_read(multi_, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
                finished_ = true;
                result_ = message->data.result;
            }
        }
        if (finished_)
            return true;
        if (pauseWhen && pauseWhen())
            return false;

        // The connect time-out covers the time until the connection stands; from then on the
        // silence watch does.
        int waitMs = 1000;
        if (idle_.count() > 0) {
            if (!connected_) {
                curl_off_t connectTime = 0;
                curl_easy_getinfo(easy_, CURLINFO_CONNECT_TIME_T, &connectTime);
                if (connectTime > 0) {
                    connected_ = true;
                    lastActivity_ = Clock::now();
                }
            }
            if (connected_) {
                const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastActivity_);
                if (silent >= idle_) {
                    finished_ = true;
                    result_ = CURLE_OPERATION_TIMEDOUT;
                    return true;
                }
                waitMs = static_cast<int>(std::min<long long>(waitMs, (idle_ - silent).count() + 1));
            }
        }
        curl_multi_poll(multi_, nullptr, 0, waitMs, nullptr);
    }
}

} // namespace detail
} // namespace net
