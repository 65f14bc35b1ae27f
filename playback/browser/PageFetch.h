#pragma once
// What the program lends the browser module so that the emulator's loads go over the program's own
// network layer (its routes, time-outs and shutdown abort): one streamed GET, run on the calling
// thread. The module has no network code of its own.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pagefetch {

// Sends GET `address` (http or https only) with the header lines ("Name: value"). `onHead` gets
// the final response's status and header block once, before the first body byte; `onBody` each
// piece as it arrives (false stops); `stop` is asked at least once a second (true stops). Answers
// whether the whole body arrived.
using Fetch = bool (*)(const std::string &address, const std::vector<std::string> &headerLines,
                       const std::function<void(long status, const std::string &headerBlock)> &onHead,
                       const std::function<bool(std::string_view piece)> &onBody,
                       const std::function<bool()> &stop);

} // namespace pagefetch
