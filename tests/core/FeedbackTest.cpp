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
        EXPECT_EQ(core::feedbackForm(c.nickname, c.contact, c.message, c.captcha), c.form) << c.form;
}

TEST(Feedback, AnswerDecidesTheOutcome) {
    using core::FeedbackOutcome;
    const std::string wrong = gbk("<script>alert('验证码不正确,请重新输入');</script>");
    EXPECT_EQ(core::feedbackOutcome(gbk("<p>匿名：你好</p>"), gbk("你好")), FeedbackOutcome::Accepted);
    EXPECT_EQ(core::feedbackOutcome(wrong, gbk("你好")), FeedbackOutcome::WrongCaptcha);
    // The complaint page's script holds "history": a message "hi" is no success there.
    EXPECT_EQ(core::feedbackOutcome(gbk("<script>alert('验证码不正确,请重新输入');history.back();</script>"), "hi"),
              FeedbackOutcome::WrongCaptcha);
    EXPECT_EQ(core::feedbackOutcome(gbk("验证码不正确，请重新输入"), "x"), FeedbackOutcome::Failed); // full-width comma
    EXPECT_EQ(core::feedbackOutcome("<p>a &amp; b</p>", "a & b"), FeedbackOutcome::Failed);
    EXPECT_EQ(core::feedbackOutcome("", "x"), FeedbackOutcome::Failed);
}

} // namespace
