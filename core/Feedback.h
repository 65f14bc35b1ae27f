#pragma once
// The feedback form posted to the message board, and what the board's answer means. The board
// speaks GBK: the form is encoded and the answer decoded here.

#include <QString>

#include <string>
#include <string_view>

namespace core {

// Every byte as "%" and two upper-case hexadecimal digits; no byte stays unescaped.
std::string urlEncode(std::string_view text);

// "Yz0=lytj&Yz1=n1&Yz2=" + nickname + "&Yz3=" + content + "&Yz4=" + captcha, where the nickname
// is "匿名" when empty, the content is nickname + "（" contact "）" (only with a contact) + "：" +
// message, both encoded, and the captcha goes as typed.
// The texts go in as GBK; a character GBK cannot hold goes as "?".
std::string feedbackForm(QStringView nickname, QStringView contact, QStringView message, QStringView captcha);

enum class FeedbackOutcome { Accepted, WrongCaptcha, Failed };
// A wrong captcha when the answer holds the board's captcha complaint, else accepted when it
// holds the message; any other answer failed.
// `answer` is the board's page (GBK bytes); the message is looked for as the form carried it.
FeedbackOutcome feedbackOutcome(std::string_view answer, QStringView message);
// The board's captcha complaint, "验证码不正确,请重新输入" (with an ASCII comma).
QString wrongCaptchaText();

} // namespace core
