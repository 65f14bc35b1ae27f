// The message board's pages as they come (GBK bytes, any bytes): the board code cut out of the
// account's home page, the content address made of it, and the new program's address named by
// the board list. Input: the version looked for, a NUL, then the page.

#include "Check.h"
#include "core/Board.h"
#include "core/Notice.h"
#include "net/Address.h"
#include "net/Services.h"
#include "text/Gbk.h"
#include "text/Text.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

using fuzzcheck::require;

namespace {

bool holdsControl(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const auto [version, page] = fuzzcheck::splitAtNul(input);

    // Whatever the home page holds, the code only ever lands in the content page's query: the
    // request goes to the content host, with no header line of the page's making.
    const std::string code = core::boardCodeOf(page);
    require(text::findForward(code, "\"") < 0, "the board code holds its closing quote");
    const std::string content = core::boardContentAddress(code);
    const auto target = net::splitPageAddress(content);
    require(target.has_value(), "the content address of a board code does not split");
    require(target->host == net::kBoardContentHost && target->port == 80 && !target->secure,
            "a board code moves the request to another host or port");
    require(target->path == "/Ccenter.aspx?z=" + code, "the board code is not the query of the content page");
    require(!holdsControl(net::curlUrl(*target)), "the content page's URL holds a control character");

    // The address of the new program: an http or https address found in the list as it stands,
    // which both address rules can take apart without a header line of the page's making.
    const std::string address = core::updateAddressFromList(page, text::fromGbk(version));
    if (!address.empty()) {
        require(core::isWebAddress(address), "the update address is no web address");
        // The list is read as GBK text: the address is its own text there.
        const QString entry = QStringLiteral("/note/fd.htm?") + text::fromGbk(address) + u'\'';
        require(text::findForward(text::fromGbk(page), entry, 0, true) >= 0, "the update address is not the list's own text");
        require(text::findForward(address, "'") < 0, "the update address holds its closing quote");
        for (const auto &split : {net::splitPageAddress(address), net::splitDownloadAddress(address)}) {
            if (split)
                require(!holdsControl(net::curlUrl(*split)), "the update URL holds a control character");
        }
    }
    return 0;
}
