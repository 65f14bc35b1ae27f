#include "core/Board.h"

#include "core/Notice.h"
#include "net/HttpRequest.h"
#include "net/Services.h"
#include "text/Gbk.h"
#include "text/Text.h"

namespace core {

std::string boardCodeOf(std::string_view homePage) {
    std::string code = text::textBetween(homePage, "Ccenter.aspx?z=", text::gbk("#引号"));
    for (const char c : code) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f || c == '&' || c == '#')
            return {};
    }
    return code;
}

std::string boardContentAddress(std::string_view code) {
    return std::string(net::kBoardContentAddress) + std::string(code);
}

std::string boardListForm() { return "Yz0=dq&Yz1=" + std::string(net::kBoardListId) + "&Yz2=&Yz3=&Yz4="; }

std::string updateAddressFromList(std::string_view listPage, std::string_view version) {
    std::string address;
    for (const std::string &item : collectItems(listPage, "<li>", "</li>")) {
        if (text::textBetween(item, "<font>", "</font>") != version)
            continue;
        std::string candidate = text::textBetween(item, "/note/fd.htm?", "'");
        if (isWebAddress(candidate))
            address = std::move(candidate);
    }
    return address;
}

std::string fetchBoardCode() { return boardCodeOf(net::httpRequestText(net::kBoardHomeAddress)); }

std::string fetchBoardCookies(std::string_view code) {
    net::RequestArgs visit;
    visit.address = boardContentAddress(code);
    net::httpRequest(visit);
    return visit.returnedCookies;
}

std::string readUpdateNote(std::string_view version) {
    const std::string code = fetchBoardCode();
    if (code.empty())
        return {};
    net::RequestArgs list;
    list.address = boardContentAddress(code);
    list.method = 1;
    list.postText = boardListForm();
    list.cookies = fetchBoardCookies(code);
    return updateAddressFromList(net::httpRequestText(list), version);
}

std::string fetchCaptcha(std::string &cookies) {
    net::RequestArgs captcha;
    captcha.address = std::string(net::kCaptchaAddress);
    captcha.cookies = cookies;
    std::string picture = net::httpRequest(captcha);
    cookies = captcha.cookies;
    return picture;
}

std::string postToBoard(std::string_view code, std::string &cookies, const std::string &form) {
    net::RequestArgs post;
    post.address = boardContentAddress(code);
    post.method = 1;
    post.postText = form;
    post.cookies = cookies;
    std::string answer = net::httpRequestText(post);
    cookies = post.cookies;
    return answer;
}

} // namespace core
