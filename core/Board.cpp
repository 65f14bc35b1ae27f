/*
 * Reaches the message board over HTTP through net::httpRequest: it finds the board code on the
 * home page, addresses the content page with it, reads the board list for a version's update
 * address, and fetches the captcha and posts forms. Pages are decoded from GBK for searching, and
 * whatever is cut out goes back as GBK bytes. readUpdateNote needs its steps in order, because the
 * code comes first, then the cookies from a visit to the content page, then the list POST that
 * carries them. fetchCaptcha and postToBoard both replace the caller's cookie string with the
 * answer's cookies, so one visit's cookies pass from captcha to post.
 */
#include "core/Board.h"

#include "core/Notice.h"
#include "net/HttpRequest.h"
#include "net/Services.h"
#include "text/Gbk.h"
#include "text/Text.h"

namespace core {

namespace {

// The board's pages are GBK: they are read as text here, and what goes back into an address
// leaves as GBK again. A broken character cannot be part of a code or an address.
bool broken(QStringView text) { return text.contains(QChar::ReplacementCharacter); }

} // namespace

std::string boardCodeOf(std::string_view homePage) {
    const QString code = text::textBetween(text::fromGbk(homePage), u"Ccenter.aspx?z=", u"#引号");
    for (const QChar c : code) {
        // A blank, any control character, DEL, "&" or "#" anywhere makes the whole code empty,
        // which readUpdateNote treats as no code.
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || c == u'&' || c == u'#')
            return {};
    }
    // A replacement character means bytes that did not decode; re-encoding them would not give
    // back the page's bytes.
    return broken(code) ? std::string() : text::toGbk(code).toStdString();
}

std::string boardContentAddress(std::string_view code) {
    return std::string(net::kBoardContentAddress) + std::string(code);
}

std::string boardListForm() { return "Yz0=dq&Yz1=" + std::string(net::kBoardListId) + "&Yz2=&Yz3=&Yz4="; }

std::string updateAddressFromList(std::string_view listPage, QStringView version) {
    std::string address;
    // The loop does not stop at a match, so the last matching item with an acceptable address
    // wins; a later match whose address is rejected keeps the earlier one.
    for (const QString &item : collectItems(text::fromGbk(listPage), u"<li>", u"</li>")) {
        // The title must equal the version exactly: "1.3 " does not match "1.3".
        if (text::textBetween(item, u"<font>", u"</font>") != version)
            continue;
        const QString candidate = text::textBetween(item, u"/note/fd.htm?", u"'");
        std::string bytes = text::toGbk(candidate).toStdString();
        if (!broken(candidate) && isWebAddress(bytes))
            address = std::move(bytes);
    }
    return address;
}

std::string fetchBoardCode() {
    const net::PageResult home = net::httpRequest(net::kBoardHomeAddress);
    // An unreachable or failing home page gives the empty code.
    return home.ok() ? boardCodeOf(home.text()) : std::string();
}

std::string fetchBoardCookies(std::string_view code) {
    net::PageRequest visit;
    visit.address = boardContentAddress(code);
    return net::httpRequest(visit).setCookies;
}

std::string readUpdateNote(QStringView version) {
    const std::string code = fetchBoardCode();
    if (code.empty())
        return {};
    net::PageRequest list;
    list.address = boardContentAddress(code);
    list.method = net::PageRequest::Method::Post;
    list.body = boardListForm();
    // A second request to the same content page, made before the list POST so the POST can carry
    // its cookies.
    list.cookies = fetchBoardCookies(code);
    const net::PageResult page = net::httpRequest(list);
    return page.ok() ? updateAddressFromList(page.text(), version) : std::string();
}

std::string fetchCaptcha(std::string &cookies) {
    net::PageRequest captcha;
    captcha.address = std::string(net::kCaptchaAddress);
    captcha.cookies = cookies;
    net::PageResult picture = net::httpRequest(captcha);
    // The caller's cookies are replaced even when the picture did not arrive.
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
