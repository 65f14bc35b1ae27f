#include "core/Feedback.h"

#include "text/Gbk.h"
#include "text/Text.h"

namespace core {

std::string urlEncode(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0f];
    }
    return out;
}

std::string feedbackForm(std::string_view nickname, std::string_view contact, std::string_view message,
                         std::string_view captcha) {
    const std::string name = nickname.empty() ? text::gbk("匿名") : std::string(nickname);
    std::string content = name;
    if (!contact.empty())
        content += text::gbk("（") + std::string(contact) + text::gbk("）");
    content += text::gbk("：") + std::string(message);
    return "Yz0=lytj&Yz1=n1&Yz2=" + urlEncode(name) + "&Yz3=" + urlEncode(content) + "&Yz4=" + std::string(captcha);
}

std::string wrongCaptchaText() { return text::gbk("验证码不正确,请重新输入"); }

FeedbackOutcome feedbackOutcome(std::string_view answer, std::string_view message) {
    // The complaint is looked for first: a short message ("hi") is found in almost any page,
    // the complaint page's own script included.
    if (text::findForward(answer, wrongCaptchaText()) > 0)
        return FeedbackOutcome::WrongCaptcha;
    if (!message.empty() && text::findForward(answer, message) > 0)
        return FeedbackOutcome::Accepted;
    return FeedbackOutcome::Failed;
}

} // namespace core
