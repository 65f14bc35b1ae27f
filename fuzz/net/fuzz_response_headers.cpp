// A response's header block as a server may send it, read as the page request reads it: the
// Location value, the Set-Cookie items and their merge into the caller's cookies. Input: the
// caller's cookie text, a NUL, then the header block.

#include "Check.h"
#include "net/HttpRequest.h"
#include "text/Text.h"

#include <cstdint>
#include <string>
#include <string_view>

using fuzzcheck::require;

namespace {

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool isAscii(std::string_view s) {
    for (const char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const auto [cookies, raw] = fuzzcheck::splitAtNul(input);

    const net::HeaderReading reading = net::readHeaderBlock(raw, cookies);
    // The Location value is text of the block; a block without one, or one too long to read, has none.
    require(raw.find(reading.location) != std::string_view::npos,
            "the Location value is not text of the block");
    if (raw.find("Location:") == std::string_view::npos || raw.size() >= net::kHeaderScanLimit)
        require(reading.location.empty(), "a Location value from a block without one");
    if (raw.find("Set-Cookie") == std::string_view::npos || raw.size() >= net::kHeaderScanLimit)
        require(reading.setCookies.empty(), "cookies from a block without Set-Cookie");
    // The response's cookies keep no blank, ASCII or full-width, anywhere.
    require(text::findForward(reading.setCookies, " ") < 0 &&
                text::findForward(reading.setCookies, "\xA1\xA1") < 0,
            "a blank in the returned cookies");
    // The merged cookies: items joined by "; ", none empty, none deleted.
    const std::string &merged = reading.cookies;
    require(merged.empty() || (merged.front() != ';' && merged.front() != ' '), "the merged cookies start with a separator");
    require(!endsWith(merged, "; ") && !endsWith(merged, "=deleted") && merged.find("=deleted; ") == std::string::npos,
            "an empty or deleted item in the merged cookies");
    require(merged.find("; ; ") == std::string::npos, "an empty item in the merged cookies");

    // The next requests send the merged text back. A response without cookies keeps one item of
    // each name; once that is so, further ones leave the text as it is. (Texts of two-byte
    // characters are left out: there a lone lead byte at an item's end takes the separator after it
    // as its second byte, as it does in every program text.)
    if (isAscii(merged)) {
        constexpr std::string_view noCookies = "HTTP/1.1 200 OK\r\n\r\n";
        const net::HeaderReading next = net::readHeaderBlock(noCookies, merged);
        require(next.setCookies.empty(), "cookies from a block without Set-Cookie");
        require(net::readHeaderBlock(noCookies, next.cookies).cookies == next.cookies,
                "cookies merged again change");
    }
    return 0;
}
