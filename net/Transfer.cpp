#include "net/Transfer.h"

#include "text/Text.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <set>
#include <utility>

namespace net {
namespace {

std::atomic<bool> aborted{false};

// Multi handles of the transfers in flight, so an abort can wake each of them from its wait.
std::mutex activeMutex;
std::set<CURLM *> activeMultis;

std::mutex settingsMutex;
std::optional<Timeouts> timeoutOverride;
std::string certificateAuthority;
std::atomic<bool> reuseConnections{true};

// The pool of kept connections; none once transfers were aborted, until the next one after
// resumeTransfers() makes a new one. Never destroyed with the process's statics: by then the TLS
// library may have cleaned up after itself, and the system closes what is left.
std::mutex connectionsMutex;
std::shared_ptr<detail::Connections> &connections() {
    static auto *kept = new std::shared_ptr<detail::Connections>;
    return *kept;
}

// The stop signal the calling thread's transfers obey, if any (see StopSignal::Scope).
thread_local std::shared_ptr<StopState> threadStop;

} // namespace

// A stop signal's flag and the multi handles of the transfers in flight under it, so that a stop
// can wake each of them from its wait.
struct StopState {
    std::atomic<bool> stopped{false};
    std::mutex mutex;
    std::set<CURLM *> multis;
};

StopSignal::StopSignal() : state_(std::make_shared<StopState>()) {}

void StopSignal::stop() const {
    state_->stopped.store(true);
    std::lock_guard lock(state_->mutex);
    for (CURLM *multi : state_->multis)
        curl_multi_wakeup(multi);
}

bool StopSignal::stopped() const { return state_->stopped.load(); }

StopSignal::Scope::Scope(const StopSignal &signal) : previous_(std::exchange(threadStop, signal.state_)) {}

StopSignal::Scope::~Scope() { threadStop = std::move(previous_); }

void abortAllTransfers() {
    aborted.store(true);
    {
        // The pool goes when the last transfer that uses it has ended (here, when none runs).
        std::shared_ptr<detail::Connections> pool;
        std::lock_guard lock(connectionsMutex);
        pool.swap(connections());
    }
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

void setConnectionReuse(bool reuse) { reuseConnections.store(reuse); }

} // namespace testing

std::string_view failureName(Failure failure) {
    switch (failure) {
    case Failure::None:
        return "no failure";
    case Failure::BadAddress:
        return "bad address";
    case Failure::NoConnection:
        return "no connection";
    case Failure::TimedOut:
        return "time-out";
    case Failure::Reset:
        return "connection broken off";
    case Failure::TooLarge:
        return "too large";
    case Failure::BadHeaders:
        return "bad header block";
    case Failure::Stopped:
        return "stopped";
    case Failure::Status:
        return "failing status";
    case Failure::NoLength:
        return "no length";
    case Failure::File:
        return "file not written";
    case Failure::Other:
        return "other failure";
    }
    return "other failure";
}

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

bool abortRequested() { return aborted.load() || (threadStop && threadStop->stopped.load()); }

// The share (name lookups and TLS sessions) and the idle multi handles with their connections.
// libcurl's own shared connection cache is not safe across threads; a multi handle is, as long as
// one thread at a time drives it, so kept connections live in multi handles that a pump takes out
// of the pool for the time it runs.
class Connections {
public:
    Connections() {
        share_ = curl_share_init();
        if (!share_)
            return;
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Connections::lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Connections::unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    // Runs once every transfer that used the share has ended (each holds the pool), so no handle
    // is attached to it any more.
    ~Connections() {
        for (auto &[origin, multi] : idle_)
            curl_multi_cleanup(multi);
        if (share_)
            curl_share_cleanup(share_);
    }
    Connections(const Connections &) = delete;
    Connections &operator=(const Connections &) = delete;

    CURLSH *share() const { return share_; }

    // The idle multi handle that last served `origin`, or a new one.
    CURLM *take(const std::string &origin) {
        {
            std::lock_guard lock(poolMutex_);
            for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
                if (it->first == origin) {
                    CURLM *multi = it->second;
                    idle_.erase(std::next(it).base());
                    return multi;
                }
            }
        }
        CURLM *multi = curl_multi_init();
        if (multi)
            curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(kConnectionsPerMulti));
        return multi;
    }

    // Keeps a multi handle (no transfer attached) with its connections for the next request to
    // `origin`; the least recently used beyond the pool's size are closed.
    void giveBack(const std::string &origin, CURLM *multi) {
        std::vector<CURLM *> closing;
        {
            std::lock_guard lock(poolMutex_);
            idle_.emplace_back(origin, multi);
            const auto sameOrigin = [&origin](const auto &entry) { return entry.first == origin; };
            if (std::count_if(idle_.begin(), idle_.end(), sameOrigin) > kIdlePerOrigin) {
                const auto oldest = std::find_if(idle_.begin(), idle_.end(), sameOrigin);
                closing.push_back(oldest->second);
                idle_.erase(oldest);
            }
            while (idle_.size() > kIdleMultis) {
                closing.push_back(idle_.front().second);
                idle_.pop_front();
            }
        }
        for (CURLM *old : closing)
            curl_multi_cleanup(old);
    }

private:
    static constexpr std::size_t kIdleMultis = 16;
    static constexpr long kIdlePerOrigin = 4;
    static constexpr std::size_t kConnectionsPerMulti = 8;

    static void lock(CURL *, curl_lock_data data, curl_lock_access, void *self) {
        static_cast<Connections *>(self)->locks_[static_cast<size_t>(data)].lock();
    }
    static void unlock(CURL *, curl_lock_data data, void *self) {
        static_cast<Connections *>(self)->locks_[static_cast<size_t>(data)].unlock();
    }

    CURLSH *share_ = nullptr;
    std::mutex locks_[CURL_LOCK_DATA_LAST];
    std::mutex poolMutex_;
    std::deque<std::pair<std::string, CURLM *>> idle_; // oldest first
};

namespace {

// The pool page requests use now; none while transfers are aborted or reuse is switched off.
std::shared_ptr<Connections> currentConnections() {
    if (!reuseConnections.load() || aborted.load())
        return nullptr;
    std::lock_guard lock(connectionsMutex);
    std::shared_ptr<Connections> &pool = connections();
    if (!pool) {
        pool = std::make_shared<Connections>();
        if (!pool->share())
            pool.reset();
    }
    return pool;
}

} // namespace

Pump::Pump(Reuse reuse, std::string origin) : origin_(std::move(origin)) {
    ensureCurl();
    if (reuse == Reuse::Pooled)
        connections_ = currentConnections();
    multi_ = connections_ ? connections_->take(origin_) : curl_multi_init();
    if (multi_) {
        std::lock_guard lock(activeMutex);
        activeMultis.insert(multi_);
    }
    if (multi_ && threadStop) {
        stop_ = threadStop;
        std::lock_guard lock(stop_->mutex);
        stop_->multis.insert(multi_);
    }
}

Pump::~Pump() {
    for (Transfer *transfer : transfers_)
        curl_multi_remove_handle(multi_, transfer->easy());
    if (!multi_)
        return;
    {
        std::lock_guard lock(activeMutex);
        activeMultis.erase(multi_);
    }
    if (stop_) {
        std::lock_guard lock(stop_->mutex);
        stop_->multis.erase(multi_);
    }
    // After an abort or a stop the connections go with the multi handle: nothing is kept for later.
    if (connections_ && !aborted.load() && !(stop_ && stop_->stopped.load()))
        connections_->giveBack(origin_, multi_);
    else
        curl_multi_cleanup(multi_);
}

bool Pump::add(Transfer &transfer) {
    if (!multi_ || curl_multi_add_handle(multi_, transfer.easy()) != CURLM_OK) {
        transfer.finish(CURLE_FAILED_INIT);
        return false;
    }
    transfers_.push_back(&transfer);
    transfer.startSilenceWatch();
    return true;
}

void Pump::remove(Transfer &transfer) {
    const auto it = std::find(transfers_.begin(), transfers_.end(), &transfer);
    if (it == transfers_.end())
        return;
    curl_multi_remove_handle(multi_, transfer.easy());
    transfers_.erase(it);
}

void Pump::perform() {
    int running = 0;
    curl_multi_perform(multi_, &running);
    int queued = 0;
    while (CURLMsg *message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        for (Transfer *transfer : transfers_) {
            if (transfer->easy() == message->easy_handle)
                transfer->finish(message->data.result);
        }
    }
}

void Pump::wait(int ms) { curl_multi_poll(multi_, nullptr, 0, ms, nullptr); }

// libcurl reports the byte counts often while bytes move: each change counts as activity.
int Transfer::onProgress(void *self, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto *transfer = static_cast<Transfer *>(self);
    if (downloaded + uploaded != transfer->bytesSeen_) {
        transfer->bytesSeen_ = downloaded + uploaded;
        transfer->lastActivity_ = std::chrono::steady_clock::now();
    }
    return abortRequested() ? 1 : 0;
}

Transfer::Transfer(Reuse reuse) : reuse_(reuse) {
    ensureCurl();
    if (reuse_ == Reuse::Pooled)
        connections_ = currentConnections();
    if (!connections_)
        reuse_ = Reuse::Fresh;
    easy_ = curl_easy_init();
    if (easy_ && connections_)
        curl_easy_setopt(easy_, CURLOPT_SHARE, connections_->share());
}

Transfer::~Transfer() {
    pump_.reset();
    if (easy_)
        curl_easy_cleanup(easy_);
    curl_slist_free_all(connectTo_);
    curl_slist_free_all(headers_);
}

void Transfer::finish(CURLcode result) {
    if (finished_)
        return;
    finished_ = true;
    result_ = result;
}

Error Transfer::error() const {
    if (!finished_)
        return {Failure::Stopped, "the transfer did not end"};
    const std::string why = curl_easy_strerror(result_);
    switch (result_) {
    case CURLE_OK:
        return {};
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return {Failure::BadAddress, why};
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return {Failure::NoConnection, why};
    case CURLE_OPERATION_TIMEDOUT:
        return {Failure::TimedOut, why};
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return {Failure::Reset, why};
    case CURLE_FILESIZE_EXCEEDED:
        return {Failure::TooLarge, why};
    case CURLE_WRITE_ERROR:
        return tooLarge_ ? Error{Failure::TooLarge, why} : Error{Failure::Other, why};
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
        return {Failure::BadHeaders, why};
    case CURLE_ABORTED_BY_CALLBACK:
        return {Failure::Stopped, why};
    default:
        return {Failure::Other, why};
    }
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
    if (transfer->maxBody_ > 0 && transfer->bodyBytes_ > transfer->maxBody_) {
        transfer->tooLarge_ = true;
        return CURL_WRITEFUNC_ERROR;
    }
    if (transfer->bodySink_ && !transfer->bodySink_(piece))
        return CURL_WRITEFUNC_ERROR;
    return piece.size();
}

void Transfer::configure(const std::string &url, const Limits &limits, const std::string &proxy) {
    const size_t hostStart = url.find("//");
    origin_ = url.substr(0, url.find('/', hostStart == std::string::npos ? 0 : hostStart + 2));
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

void Transfer::startSilenceWatch() { lastActivity_ = std::chrono::steady_clock::now(); }

bool Transfer::silentTooLong(int &waitMs) {
    using Clock = std::chrono::steady_clock;
    if (idle_.count() <= 0)
        return false;
    // The connect time-out covers the time until the connection stands (a kept one stands at
    // once); from then on the silence watch does.
    if (!connected_) {
        curl_off_t connectTime = 0, pretransferTime = 0;
        curl_easy_getinfo(easy_, CURLINFO_CONNECT_TIME_T, &connectTime);
        curl_easy_getinfo(easy_, CURLINFO_PRETRANSFER_TIME_T, &pretransferTime);
        if (connectTime > 0 || pretransferTime > 0) {
            connected_ = true;
            lastActivity_ = Clock::now();
        }
    }
    if (!connected_)
        return false;
    const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastActivity_);
    if (silent >= idle_)
        return true;
    waitMs = static_cast<int>(std::min<long long>(waitMs, (idle_ - silent).count() + 1));
    return false;
}

bool Transfer::drive(const std::function<bool()> &pauseWhen) {
    if (finished_)
        return true;
    if (!pump_) {
        pump_ = std::make_unique<Pump>(reuse_, origin_);
        if (!pump_->add(*this))
            return true;
    }
    // Time spent outside drive() (between a download's send and its body) is no silence.
    startSilenceWatch();
    for (;;) {
        if (abortRequested()) {
            finish(CURLE_ABORTED_BY_CALLBACK);
            return true;
        }
        pump_->perform();
        if (finished_)
            return true;
        if (pauseWhen && pauseWhen())
            return false;
        int waitMs = 1000;
        if (silentTooLong(waitMs)) {
            finish(CURLE_OPERATION_TIMEDOUT);
            return true;
        }
        pump_->wait(waitMs);
    }
}

} // namespace detail
} // namespace net
