#pragma once
// The feedback form posted to the message board, and what the board's answer means. Texts are GBK.

#include <string>
#include <string_view>

namespace core {

// Every byte as "%" and two upper-case hexadecimal digits; no byte stays unescaped.
std::string urlEncode(std::string_view text);

// "Yz0=lytj&Yz1=n1&Yz2=" + nickname + "&Yz3=" + content + "&Yz4=" + captcha, where the nickname
// is "匿名" when empty, the content is nickname + "（" contact "）" (only with a contact) + "：" +
// message, both encoded, and the captcha goes as typed.
std::string feedbackForm(std::string_view nickname, std::string_view contact, std::string_view message,
                         std::string_view captcha);

enum class FeedbackOutcome { Accepted, WrongCaptcha, Failed };
// A wrong captcha when the answer holds the board's captcha complaint, else accepted when it
// holds the message; any other answer failed.
FeedbackOutcome feedbackOutcome(std::string_view answer, std::string_view message);
// The board's captcha complaint, "验证码不正确,请重新输入" (with an ASCII comma).
std::string wrongCaptchaText();

} // namespace core
