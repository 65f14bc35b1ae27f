#pragma once
// What a transfer that did not bring what was asked for says about it: which step failed and why.

#include <string>
#include <string_view>

namespace net {

enum class Failure {
    None,
    BadAddress,   // the address names no http or https host, or holds a control character: nothing was sent
    NoConnection, // the name lookup, the connection or its TLS handshake failed
    TimedOut,     // a time-out: connecting, a silence on the connection, or the whole transfer's limit
    Reset,        // the connection broke off before the answer was whole
    TooLarge,     // the body grew beyond what the transfer may take
    BadHeaders,   // the answer's header block could not be read
    Stopped,      // a stop signal or abortAllTransfers() ended it
    Status,       // the server answered, but with a status other than the one asked for (not 2xx)
    NoLength,     // a download or size probe whose answer names no usable Content-Length
    File,         // a download whose file could not be written
    Other,        // anything else the transfer library reports
};

struct Error {
    Failure failure = Failure::None;
    std::string why; // for people: the transfer library's message, the status line, the file's name

    bool failed() const { return failure != Failure::None; }
};

// "no connection", "time-out", ...: the failure's name for logs and test messages.
std::string_view failureName(Failure failure);

} // namespace net
