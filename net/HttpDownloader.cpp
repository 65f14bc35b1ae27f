#include "net/HttpDownloader.h"

#include "net/Address.h"
#include "net/Transfer.h"
#include "text/Gbk.h"
#include "text/Text.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace net {
namespace {

namespace fs = std::filesystem;

std::atomic<std::chrono::milliseconds::rep> progressLookPeriodMs{1000};
using Clock = std::chrono::steady_clock;

// libcurl's receive buffer: large reads keep the download close to what the connection can carry;
// the file still gets its bytes in pieces of at most kPieceSize.
constexpr long kReceiveBufferSize = 64 * 1024;
// Pieces are gathered up to this size before they go to the file in one write.
constexpr size_t kFileBufferSize = 256 * 1024;

std::string upper(std::string_view s) {
    std::string out(s);
    for (char &c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The value of the first line of the block named `name`: names match without regard to case,
// and blanks around the value (after the colon, at the line end) are no part of it.
std::optional<std::string> headerValue(std::string_view block, std::string_view name) {
    for (std::string_view line : text::splitLines(block)) {
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && text::equalsIgnoringAsciiCase(line.substr(0, colon), name))
            return text::trimBlanks(line.substr(colon + 1));
    }
    return std::nullopt;
}

long statusOf(CURL *easy) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

using namespace std::chrono_literals;

// The download: connect within 60 s, no silence of 30 s, as long as the file takes.
const detail::Limits kDownloadLimits{{60s, 30s, 0s}, 0};
// The size probe: 5 s resolve + 5 s connect, 10 s send, 5 s receive; libcurl's connect time-out
// covers the name lookup, and the whole probe may take at most the sum.
const detail::Limits kProbeLimits{{10s, 5s, 25s}, 0};

// What the downloading thread and the progress thread share for one downloadToFile.
struct ProgressRecord {
    ProgressFunction function;
    int callerValue = 0;
    std::int64_t total = 0;
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> elapsed{0};
    std::mutex mutex;
    std::condition_variable wake;
    bool failed = false; // the download ended without the end mark
};

// Looks at the record at once and then once a second: reports new bytes, and finally reports done
// equal to total once the end mark is there.
void watchProgress(ProgressRecord &record) {
    std::int64_t previous = 0;
    std::int64_t rememberedElapsed = 0;
    for (;;) {
        const std::int64_t done = record.done.load();
        if (done > 0 && done > previous) {
            const std::int64_t elapsed = record.elapsed.load();
            record.function(record.callerValue, record.total, done, elapsed);
            previous = done;
            rememberedElapsed = elapsed + 50;
        } else if (done == HttpDownloader::kEndMark) {
            record.function(record.callerValue, record.total, record.total, rememberedElapsed);
            return;
        }
        // The download's end (either way) wakes the wait at once: its end mark is stored under the
        // lock, so it cannot fall between this look and the wait.
        std::unique_lock lock(record.mutex);
        if (record.failed)
            return;
        record.wake.wait_for(lock, std::chrono::milliseconds(progressLookPeriodMs.load()),
                             [&] { return record.failed || record.done.load() == HttpDownloader::kEndMark; });
        if (record.failed)
            return;
    }
}

} // namespace

void testing::setProgressLookPeriod(std::chrono::milliseconds period) { progressLookPeriodMs = period.count(); }

struct HttpDownloader::Sink {
    std::ofstream file;
    std::string gathered; // pieces not yet handed to the file
    std::int64_t written = 0;
    Clock::time_point start;
    ProgressRecord *record = nullptr;
    Error failure; // why a piece was refused

    bool flush() {
        file.write(gathered.data(), static_cast<std::streamsize>(gathered.size()));
        gathered.clear();
        return static_cast<bool>(file);
    }
};

HttpDownloader::HttpDownloader() = default;
HttpDownloader::~HttpDownloader() = default;

bool HttpDownloader::open(std::string_view verb, std::string_view address) {
    transfer_.reset();
    target_.reset();
    requestHeaders_.clear();
    responseHeaders_.clear();
    sendError_ = {};
    std::optional<RequestTarget> target = splitDownloadAddress(address);
    if (!target) {
        sendError_ = {Failure::BadAddress, "no host, or a control character in the address"};
        return false;
    }
    if (detail::abortRequested()) {
        sendError_ = {Failure::Stopped, "stopped before it was sent"};
        return false;
    }
    target_ = std::make_unique<RequestTarget>(std::move(*target));
    verb_ = upper(verb);
    return true;
}

bool HttpDownloader::setRequestHeader(std::string_view name, std::string_view value) {
    // A line break would make more than one header line of it.
    if (!target_ || name.empty() || name.find_first_of("\r\n") != std::string_view::npos ||
        value.find_first_of("\r\n") != std::string_view::npos)
        return false;
    std::string line = std::string(name) + ":" + std::string(value);
    for (std::string &existing : requestHeaders_) {
        if (text::equalsIgnoringAsciiCase(std::string_view(existing).substr(0, existing.find(':')), name)) {
            existing = std::move(line);
            return true;
        }
    }
    requestHeaders_.push_back(std::move(line));
    return true;
}

// The end of a header block: it is the final one unless it is an interim answer or a redirect
// that libcurl goes on to follow.
void HttpDownloader::onHeaderBlock(long status) {
    const bool interim = status < 200;
    const bool redirect = status >= 300 && status < 400 && headerValue(transfer_->headerBlock(), "Location");
    if (!interim && !redirect) {
        headersDone_ = true;
        status_ = status;
        responseHeaders_ = transfer_->headerBlock();
    }
}

bool HttpDownloader::onBody(std::string_view piece) {
    if (!headersDone_) { // libcurl hands over only the body of the final response
        headersDone_ = true;
        status_ = statusOf(transfer_->easy());
        responseHeaders_ = transfer_->headerBlock();
    }
    if (!sink_) { // still in send(): keep what came along with the headers
        early_.emplace_back(piece);
        return true;
    }
    // What libcurl hands over in one go goes into the file in pieces of at most kPieceSize bytes.
    for (size_t offset = 0; offset < piece.size(); offset += kPieceSize) {
        if (!writePiece(piece.substr(offset, kPieceSize)))
            return false;
    }
    return true;
}

bool HttpDownloader::writePiece(std::string_view piece) {
    if (detail::abortRequested()) {
        sink_->failure = {Failure::Stopped, "stopped"};
        return false;
    }
    sink_->gathered.append(piece);
    if (sink_->gathered.size() >= kFileBufferSize && !sink_->flush()) {
        sink_->failure = {Failure::File, "the file takes no more bytes"};
        return false;
    }
    sink_->written += static_cast<std::int64_t>(piece.size());
    ++pieceCount_;
    largestPiece_ = std::max(largestPiece_, piece.size());
    if (sink_->record) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sink_->start);
        sink_->record->elapsed.store(elapsed.count());
        sink_->record->done.store(sink_->written);
    }
    return true;
}

bool HttpDownloader::send() {
    responseHeaders_.clear();
    early_.clear();
    headersDone_ = false;
    status_ = 0;
    transfer_.reset();
    if (!target_) {
        if (!sendError_.failed())
            sendError_ = {Failure::BadAddress, "no request was opened"};
        return false;
    }
    sendError_ = {};
    if (detail::abortRequested()) {
        sendError_ = {Failure::Stopped, "stopped before it was sent"};
        return false;
    }
    transfer_ = std::make_unique<detail::Transfer>();
    if (!transfer_->valid()) {
        sendError_ = {Failure::Other, "the transfer library could not start a transfer"};
        transfer_.reset();
        return false;
    }

    CURL *easy = transfer_->easy();
    transfer_->configure(curlUrl(*target_), kDownloadLimits);
    transfer_->setHeaderLines(requestHeaders_);
    if (verb_ == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (verb_ == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb_.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    transfer_->onHeaderBlock([this](long status) { onHeaderBlock(status); });
    transfer_->onBody([this](std::string_view piece) { return onBody(piece); });

    transfer_->drive([this] { return headersDone_; });
    if (transfer_->finished() && transfer_->result() != CURLE_OK) {
        sendError_ = transfer_->error();
        responseHeaders_.clear();
        transfer_.reset();
        return false;
    }
    if (!headersDone_) {
        responseHeaders_ = transfer_->headerBlock();
        status_ = statusOf(easy);
    }
    return true;
}

std::string HttpDownloader::responseHeader(std::string_view name) const {
    return headerValue(responseHeaders_, name).value_or(responseHeaders_);
}

DownloadResult HttpDownloader::downloadToFile(const fs::path &directory, const fs::path &fileName,
                                              ProgressFunction progress, int callerValue) {
    pieceCount_ = 0;
    largestPiece_ = 0;
    DownloadResult result;
    result.status = status_;
    std::error_code error;
    if (!fs::is_directory(directory, error)) {
        result.error = {Failure::File, "no such folder: " + directory.string()};
        return result;
    }

    if (!transfer_) {
        result.error = sendError_.failed() ? sendError_ : Error{Failure::Other, "the request was not sent"};
        return result;
    }
    const std::string_view block = responseHeaders_;
    const std::optional<std::string> length = headerValue(block, "Content-Length");
    const std::int64_t total = text::decimalValue(length.value_or("")).value_or(0);
    result.length = total;
    // Only a complete answer of a known length may become the file: an error page or a body of
    // unknown length would end up where the caller expects the real file.
    if (status_ != 200 && status_ != 206) {
        result.error = {Failure::Status, std::string(block.substr(0, block.find("\r\n")))};
        return result;
    }
    if (total <= 0) {
        result.error = {Failure::NoLength, length ? "Content-Length: " + *length : "no Content-Length"};
        return result;
    }

    const fs::path target = directory / fileName;
    fs::path partial = target;
    partial += ".part";
    Sink sink;
    sink.gathered.reserve(kFileBufferSize + kReceiveBufferSize);
    sink.file.open(partial, std::ios::binary | std::ios::trunc);
    if (!sink.file) {
        result.error = {Failure::File, "cannot create " + target.string()};
        return result;
    }

    std::unique_ptr<ProgressRecord> record;
    std::thread watcher;
    if (progress) {
        record = std::make_unique<ProgressRecord>();
        record->function = std::move(progress);
        record->callerValue = callerValue;
        record->total = total;
        sink.record = record.get();
        watcher = std::thread(watchProgress, std::ref(*record));
    }

    sink.start = Clock::now();
    sink_ = &sink;
    bool ok = true; // no piece was refused
    for (const std::string &chunk : early_) {
        for (size_t offset = 0; ok && offset < chunk.size(); offset += kPieceSize)
            ok = writePiece(std::string_view(chunk).substr(offset, kPieceSize));
    }
    early_.clear();
    if (ok)
        transfer_->drive();
    sink_ = nullptr;
    // Why it failed: a piece the file did not take (its writer says why), else the transfer,
    // else a body shorter than announced.
    if (sink.failure.failed())
        result.error = sink.failure;
    else if (transfer_->result() != CURLE_OK)
        result.error = transfer_->error();
    else if (sink.written != total)
        result.error = {Failure::Reset,
                        std::to_string(sink.written) + " of " + std::to_string(total) + " bytes"};
    ok = !result.error.failed() && sink.flush();
    sink.file.close();
    ok = ok && !sink.file.fail();
    if (ok) {
        fs::rename(partial, target, error);
        ok = !error;
    }
    if (!ok && !result.error.failed())
        result.error = {Failure::File, "cannot write " + target.string()};
    if (!ok)
        fs::remove(partial, error);
    result.written = sink.written;

    if (record) {
        {
            std::lock_guard lock(record->mutex);
            if (ok)
                record->done.store(kEndMark);
            else
                record->failed = true;
        }
        record->wake.notify_all();
        watcher.join();
    }
    transfer_.reset();
    return result;
}

SizeProbe probeFileSize(std::string_view address) {
    SizeProbe probe;
    const std::optional<RequestTarget> target = splitDownloadAddress(address);
    if (!target) {
        probe.error = {Failure::BadAddress, "no host, or a control character in the address"};
        return probe;
    }
    if (detail::abortRequested()) {
        probe.error = {Failure::Stopped, "stopped before it was sent"};
        return probe;
    }
    detail::Transfer transfer;
    if (!transfer.valid()) {
        probe.error = {Failure::Other, "the transfer library could not start a transfer"};
        return probe;
    }
    transfer.configure(curlUrl(*target), kProbeLimits);
    CURL *easy = transfer.easy();
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    transfer.drive();
    probe.error = transfer.error();
    if (probe.error.failed())
        return probe;
    probe.status = statusOf(easy);
    const std::string_view block = transfer.headerBlock();
    if (probe.status != 200 && probe.status != 206) {
        probe.error = {Failure::Status, std::string(block.substr(0, block.find("\r\n")))};
        return probe;
    }
    probe.length = headerValue(block, "Content-Length").value_or("");
    if (probe.length.empty())
        probe.error = {Failure::NoLength, "no Content-Length"};
    return probe;
}

} // namespace net
