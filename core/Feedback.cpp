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

std::string feedbackForm(QStringView nickname, QStringView contact, QStringView message, QStringView captcha) {
    const QString name = nickname.isEmpty() ? QStringLiteral("匿名") : nickname.toString();
    QString content = name;
    if (!contact.isEmpty())
        content += QStringLiteral("（") + contact.toString() + QStringLiteral("）");
    content += QStringLiteral("：") + message.toString();
    return "Yz0=lytj&Yz1=n1&Yz2=" + urlEncode(text::toGbk(name).toStdString()) +
           "&Yz3=" + urlEncode(text::toGbk(content).toStdString()) + "&Yz4=" + text::toGbk(captcha).toStdString();
}

QString wrongCaptchaText() { return QStringLiteral("验证码不正确,请重新输入"); }

FeedbackOutcome feedbackOutcome(std::string_view answer, QStringView message) {
    const QString page = text::fromGbk(answer);
    // The complaint is looked for first: a short message ("hi") is found in almost any page,
    // the complaint page's own script included.
    if (text::findForward(page, wrongCaptchaText()) >= 0)
        return FeedbackOutcome::WrongCaptcha;
    // The board shows the message as the form carried it: in GBK, "?" for a character GBK lacks.
    const QString sent = text::fromGbk(text::toGbk(message));
    if (!sent.isEmpty() && text::findForward(page, sent) >= 0)
        return FeedbackOutcome::Accepted;
    return FeedbackOutcome::Failed;
}

} // namespace core
