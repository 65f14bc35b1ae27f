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

std::string fetchBoardCode() {
    const net::PageResult home = net::httpRequest(net::kBoardHomeAddress);
    return home.ok() ? boardCodeOf(home.text()) : std::string();
}

std::string fetchBoardCookies(std::string_view code) {
    net::PageRequest visit;
    visit.address = boardContentAddress(code);
    return net::httpRequest(visit).setCookies;
}

std::string readUpdateNote(std::string_view version) {
    const std::string code = fetchBoardCode();
    if (code.empty())
        return {};
    net::PageRequest list;
    list.address = boardContentAddress(code);
    list.method = net::PageRequest::Method::Post;
    list.body = boardListForm();
    list.cookies = fetchBoardCookies(code);
    const net::PageResult page = net::httpRequest(list);
    return page.ok() ? updateAddressFromList(page.text(), version) : std::string();
}

std::string fetchCaptcha(std::string &cookies) {
    net::PageRequest captcha;
    captcha.address = std::string(net::kCaptchaAddress);
    captcha.cookies = cookies;
    net::PageResult picture = net::httpRequest(captcha);
    cookies = std::move(picture.cookies);
    return picture.ok() ? std::move(picture.body) : std::string();
}

std::string postToBoard(std::string_view code, std::string &cookies, const std::string &form) {
    net::PageRequest post;
    post.address = boardContentAddress(code);
    post.method = net::PageRequest::Method::Post;
    post.body = form;
    post.cookies = cookies;
    net::PageResult answer = net::httpRequest(post);
    cookies = std::move(answer.cookies);
    return answer.ok() ? answer.text() : std::string();
}

} // namespace core
