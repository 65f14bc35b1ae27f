#include "net/Address.h"

#include "text/Text.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace net {
namespace {

// Lower-cases ASCII letters, leaving both bytes of a two-byte GBK character alone (a trail byte
// may be an ASCII letter).
std::string lowerGbk(std::string_view s) {
    std::string out(s);
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c >= 0x80)
            ++i;
        else if (c >= 'A' && c <= 'Z')
            out[i] = static_cast<char>(c + 32);
    }
    return out;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A control character (CR and LF above all) would turn the address, which also goes into header
// lines, into header lines of its own.
bool holdsControlCharacter(std::string_view s) {
    return std::any_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The number at the front of a text (blanks before it skipped): 0 when there is none, and more
// than any port when it is too large for one.
unsigned long numberValue(std::string_view s) {
    s.remove_prefix(std::min(s.find_first_not_of(' '), s.size()));
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error == std::errc::result_out_of_range)
        return std::numeric_limits<unsigned long>::max();
    return error == std::errc() ? value : 0;
}

// Length of a leading "http://" or "https://" (any case), else 0.
size_t schemeLength(std::string_view lowered) {
    if (startsWith(lowered, "https://"))
        return 8;
    if (startsWith(lowered, "http://"))
        return 7;
    return 0;
}

// The object path: from the first "/" after the host (searched without regard to case, behind the
// scheme) to the end of the address, in the case given; "/" when there is none.
std::string objectPath(std::string_view address, std::string_view host, size_t schemeLen) {
    const int hostPos = text::findForward(address, host, static_cast<int>(schemeLen) + 1, true);
    if (hostPos < 0)
        return "/";
    const int slash = text::findForward(address, "/", hostPos);
    if (slash < 0)
        return "/";
    return std::string(address.substr(static_cast<size_t>(slash - 1)));
}

// The host part of a lower-cased address: behind a scheme at the front (an "http://" further on,
// in a query say, is none), up to the next "/".
std::string_view hostPartOf(std::string_view lowered) {
    const size_t begin = schemeLength(lowered);
    const size_t end = lowered.find('/', begin);
    return lowered.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

std::optional<RequestTarget> finish(std::string_view address, std::string_view lowered, std::string_view hostPart,
                                    size_t portColon) {
    if (holdsControlCharacter(address))
        return std::nullopt;
    RequestTarget target;
    target.secure = startsWith(lowered, "https");
    target.host = std::string(hostPart.substr(0, hostPart.find(':')));
    if (target.host.empty())
        return std::nullopt;
    unsigned long port = 0;
    if (portColon != std::string_view::npos)
        port = numberValue(hostPart.substr(portColon + 1));
    if (port == 0)
        port = target.secure ? 443 : 80;
    if (port > 65535)
        return std::nullopt;
    target.port = static_cast<int>(port);
    target.path = objectPath(address, target.host, schemeLength(lowered));
    return target;
}

} // namespace

std::optional<RequestTarget> splitPageAddress(std::string_view address) {
    const std::string lowered = lowerGbk(address);
    const std::string_view hostPart = hostPartOf(lowered);
    return finish(address, lowered, hostPart, hostPart.rfind(':'));
}

std::optional<RequestTarget> splitDownloadAddress(std::string_view address) {
    const std::string lowered = lowerGbk(address);
    const std::string_view hostPart = hostPartOf(lowered);
    return finish(address, lowered, hostPart, hostPart.find(':'));
}

std::string curlUrl(const RequestTarget &target) {
    return std::string(target.secure ? "https://" : "http://") + target.host + ":" +
           std::to_string(target.port) + text::percentEncoded(target.path, text::PercentKeep::Printable);
}

} // namespace net
