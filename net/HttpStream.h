#pragma once
// A streamed GET: the body handed to the caller piece by piece as it arrives, for answers that are
// too large to hold whole (a video) or that matter before they end (a movie being loaded).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

struct StreamHandlers {
    // Once, before the first body byte (or at the end of an empty body): the final response's
    // status and its header block (status line and header lines, CR LF separated).
    std::function<void(long status, const std::string &headerBlock)> onHead;
    // Each piece of the body as it arrives; answering false stops the transfer. It may block (the
    // connection then waits with it) for as long as its reader needs to make room.
    std::function<bool(std::string_view piece)> onBody;
    // Asked at least once a second while the transfer waits for the network, and before each piece:
    // answering true stops the transfer.
    std::function<bool()> stop;
};

// Sends GET `address` (http or https only; redirects to those followed) with the given header
// lines ("Name: value"; no Accept or Content-Type line of the library's own), routed as every other
// request. Blocks on the calling thread until the body has ended (true) or the transfer failed,
// was stopped or was aborted by abortAllTransfers() (false). The connection must stand within
// 30 s and may then be silent for 60 s at most; the body may be of any size and take any time.
bool streamRequest(std::string_view address, const std::vector<std::string> &headerLines,
                   const StreamHandlers &handlers);

} // namespace net
