#pragma once
// The maker's message board: the board code on the account's home page, the content page with
// its cookies, the list that names the new program's address, the captcha and the form post.
// The fetching functions block; they are called on workers only. The pages are GBK bytes, read
// as text inside; codes, cookies, forms and addresses stay bytes, as the requests carry them.

#include <QString>

#include <string>
#include <string_view>

namespace core {

// The board code: the text after "Ccenter.aspx?z=" in the home page, up to the next double
// quote. A code that holds a control character, a blank or "&" cannot stand in an address and
// counts as missing.
std::string boardCodeOf(std::string_view homePage);
// The content page of a board code ("Ccenter.aspx?z=" + code on the content host).
std::string boardContentAddress(std::string_view code);
// The form that asks the content page for the maker's board list.
std::string boardListForm();
// The address named by the last list item titled exactly `version`: the text after
// "/note/fd.htm?" up to the closing "'". Empty when no item matches or the address is not an
// http or https address free of control characters.
std::string updateAddressFromList(std::string_view listPage, QStringView version);

// The fetching functions answer the empty text when the page did not arrive, an answer with a
// failing status (404, 500, ...) included.

// GETs the account's home page and cuts the board code out of it.
std::string fetchBoardCode();
// GETs the content page of the code and answers the cookies it set, items joined by ";".
std::string fetchBoardCookies(std::string_view code);
// Reads the board list and answers the address of the new program file for `version` (see
// updateAddressFromList): home page, content page for its cookies, the list request.
std::string readUpdateNote(QStringView version);

// GETs the captcha picture with the visit's cookies, which take in what the answer sets.
std::string fetchCaptcha(std::string &cookies);
// POSTs a form to the content page of the code with the visit's cookies (merged afterwards);
// answers the page, undecoded.
std::string postToBoard(std::string_view code, std::string &cookies, const std::string &form);

} // namespace core
