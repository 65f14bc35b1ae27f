#pragma once
// Streaming file download with progress reports, and the size probe of the self-update.

#include "net/Result.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace net {

namespace detail {
class Transfer;
}
struct RequestTarget;

// Called from the download's own progress thread, at most once a second while bytes arrive, and
// once more with done equal to total when the file is complete.
using ProgressFunction =
    std::function<void(int callerValue, std::int64_t total, std::int64_t done, std::int64_t elapsedMs)>;

// What a download answers.
struct DownloadResult {
    long status = 0;          // of the final response; 0 when none arrived
    std::int64_t length = 0;  // the Content-Length the answer announced; 0 when none
    std::int64_t written = 0; // bytes that went into the file (which is removed again unless all are in)
    Error error;

    // The whole announced body is in the file under its name.
    bool ok() const { return !error.failed(); }
};

// What a size probe answers.
struct SizeProbe {
    long status = 0;    // of the final response; 0 when none arrived
    std::string length; // the Content-Length value as the answer wrote it; empty without one
    Error error;        // Failure::Status unless the status is 200 or 206, Failure::NoLength without a length

    bool ok() const { return !error.failed(); }
};

// One request object for one download: open, setRequestHeader (any number), send,
// downloadToFile. Used by one thread at a time.
class HttpDownloader {
public:
    HttpDownloader();
    ~HttpDownloader();
    HttpDownloader(const HttpDownloader &) = delete;
    HttpDownloader &operator=(const HttpDownloader &) = delete;

    // Prepares a request with the verb (upper-cased) to the address. True when ready. A second open
    // replaces the first request, headers included.
    bool open(std::string_view verb, std::string_view address);
    // Sends the line name + ":" + value (no blank is added after the colon), replacing a header
    // of that name (any case) or adding it. False before open, for an empty name, or when the name
    // or the value holds a line break.
    bool setRequestHeader(std::string_view name, std::string_view value);
    // Sends the request and waits for the response headers. True when they arrived; else
    // downloadToFile answers why not.
    bool send();
    // The value of the response header `name`, found in any case: the text after its colon
    // without the blanks around it. The whole header text when there is no such header.
    std::string responseHeader(std::string_view name) const;

    // Streams the body into the file `fileName` in `directory`. Succeeds when the whole body
    // announced by Content-Length, under the status 200 or 206, is in the file; otherwise the file
    // does not exist under its name (an earlier file of that name is replaced only by a complete one).
    DownloadResult downloadToFile(const std::filesystem::path &directory, const std::filesystem::path &fileName,
                                  ProgressFunction progress = {}, int callerValue = 0);

    // What the last downloadToFile saw: the number of pieces written and the largest of them.
    std::size_t pieceCount() const { return pieceCount_; }
    std::size_t largestPiece() const { return largestPiece_; }

    // The value done takes once a download has finished.
    static constexpr std::int64_t kEndMark = -768;
    // Bytes written to the file (and counted as done) per piece at most.
    static constexpr std::size_t kPieceSize = 5120;

private:
    struct Sink;
    void onHeaderBlock(long status);
    bool onBody(std::string_view piece);
    bool writePiece(std::string_view piece);

    std::unique_ptr<detail::Transfer> transfer_;
    std::unique_ptr<RequestTarget> target_;
    std::string verb_;
    std::vector<std::string> requestHeaders_; // "Name:value"
    std::string responseHeaders_;             // of the final response, once it is known
    bool headersDone_ = false;
    long status_ = 0;
    std::vector<std::string> early_;          // body pieces that came with the headers
    Error sendError_;                         // why the last open or send failed
    Sink *sink_ = nullptr;
    std::size_t pieceCount_ = 0;
    std::size_t largestPiece_ = 0;
};

// The size of the file at `address` from a HEAD request (5 s resolve, 5 s connect, 10 s send and
// 5 s receive time-outs): its Content-Length when the status is 200 or 206.
SizeProbe probeFileSize(std::string_view address);

} // namespace net
