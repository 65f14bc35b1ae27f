// The feedback form as the board receives it, and the board's three answers.

#include "core/Feedback.h"
#include "text/Gbk.h"

#include <gtest/gtest.h>

namespace {

using text::gbk;

TEST(Feedback, EveryByteIsEscaped) {
    EXPECT_EQ(core::urlEncode("ab"), "%61%62");
    EXPECT_EQ(core::urlEncode(gbk("匿名")), "%C4%E4%C3%FB");
    EXPECT_EQ(core::urlEncode(std::string("\x00\x0f \xff", 4)), "%00%0F%20%FF");
    EXPECT_EQ(core::urlEncode(""), "");
}

TEST(Feedback, FormInItsFixedOrder) {
    struct Case {
        std::string nickname, contact, message, captcha, form;
    };
    const std::string anonymous = "%C4%E4%C3%FB";
    const Case cases[] = {
        {"", "", "hi", "8341", "Yz0=lytj&Yz1=n1&Yz2=" + anonymous + "&Yz3=" + anonymous + "%A3%BA%68%69&Yz4=8341"},
        {"", "12345", "hi", "ab12",
         "Yz0=lytj&Yz1=n1&Yz2=" + anonymous + "&Yz3=" + core::urlEncode(gbk("匿名（12345）：hi")) + "&Yz4=ab12"},
        {"ab", "", "x", "A&b", "Yz0=lytj&Yz1=n1&Yz2=%61%62&Yz3=%61%62%A3%BA%78&Yz4=A&b"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(core::feedbackForm(QString::fromStdString(c.nickname), QString::fromStdString(c.contact),
                                     QString::fromStdString(c.message), QString::fromStdString(c.captcha)),
                  c.form)
            << c.form;
    // The form is GBK, checked against iconv (printf '匿名（12345）：你好' | iconv -t GBK): a
    // character GBK lacks goes as "?" (%3F), as a GBK system would have sent it.
    EXPECT_EQ(core::feedbackForm(u"", u"12345", u"你好한", u"验证"),
              "Yz0=lytj&Yz1=n1&Yz2=" + anonymous + "&Yz3=%C4%E4%C3%FB%A3%A8%31%32%33%34%35%A3%A9%A3%BA%C4%E3%BA%C3%3F" +
                  "&Yz4=\xD1\xE9\xD6\xA4");
}

TEST(Feedback, AnswerDecidesTheOutcome) {
    using core::FeedbackOutcome;
    const std::string wrong = gbk("<script>alert('验证码不正确,请重新输入');</script>");
    EXPECT_EQ(core::feedbackOutcome(gbk("<p>匿名：你好</p>"), u"你好"), FeedbackOutcome::Accepted);
    EXPECT_EQ(core::feedbackOutcome(wrong, u"你好"), FeedbackOutcome::WrongCaptcha);
    // A message with a character GBK lacks reached the board with "?" in its place.
    EXPECT_EQ(core::feedbackOutcome(gbk("<p>匿名：你好?</p>"), u"你好한"), FeedbackOutcome::Accepted);
    // The complaint page's script holds "history": a message "hi" is no success there.
    EXPECT_EQ(core::feedbackOutcome(gbk("<script>alert('验证码不正确,请重新输入');history.back();</script>"), u"hi"),
              FeedbackOutcome::WrongCaptcha);
    EXPECT_EQ(core::feedbackOutcome(gbk("验证码不正确，请重新输入"), u"x"), FeedbackOutcome::Failed); // full-width comma
    EXPECT_EQ(core::feedbackOutcome("<p>a &amp; b</p>", u"a & b"), FeedbackOutcome::Failed);
    EXPECT_EQ(core::feedbackOutcome("", u"x"), FeedbackOutcome::Failed);
}

} // namespace
