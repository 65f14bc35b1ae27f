// The feedback window at the simulator: the board visit and its captcha, the form as the board
// receives it byte for byte, the three outcomes and the two guards.

#include "core/Feedback.h"
#include "ServicesTest.h"
#include "net/HttpRequest.h"
#include "net/Services.h"
#include "services/FeedbackWindow.h"
#include "services/LinkLabel.h"
#include "text/Gbk.h"
#include "ui/PictureBox.h"

#include "core/Threads.h"
#include "net/Control.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace servicestest {
namespace {

using text::gbk;

class FeedbackTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        open();
    }
    void TearDown() override {
        window.reset();
        ServicesTest::TearDown();
    }
    // A new window, its board visit finished.
    void open() {
        window = std::make_unique<services::FeedbackWindow>(state);
        window->show();
        ASSERT_TRUE(testsupport::waitForWorkers());
    }
    void fill(const QString &nickname, const QString &contact, const QString &message, const QString &captcha) {
        window->nickname->setText(nickname);
        window->contact->setText(contact);
        window->message->setPlainText(message);
        window->captcha->setText(captcha);
    }
    // Clicks "提交" and waits until the window takes input again: the board has answered.
    void submit() {
        QTest::mouseClick(window->submitButton, Qt::LeftButton);
        ASSERT_TRUE(eventually([&] { return window->isEnabled(); }));
    }
    // "换一张", waiting for the new captcha likewise.
    void newCaptcha() {
        emit window->newCaptcha->pressed();
        ASSERT_TRUE(eventually([&] { return window->isEnabled(); }));
    }
    // Posts a message and expects the board's answer to be taken for an unknown failure: one post,
    // "提交失败，未知错误", and the window still open for another try.
    void postExpectingAnUnknownFailure() {
        boxes.clear();
        fill("a", "1", "hi", "8341");
        submit();
        EXPECT_EQ(posts().size(), 1u);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{"提交失败，未知错误"});
        EXPECT_TRUE(window->submitButton->isEnabled());
        EXPECT_TRUE(window->isVisible());
    }
    std::vector<servicesim::RecordedRequest> requests(const std::string &method, const std::string &path) const {
        std::vector<servicesim::RecordedRequest> found;
        for (auto &request : requestsTo(net::kBoardContentHost))
            if (request.method == method && request.path == path)
                found.push_back(request);
        return found;
    }
    std::vector<servicesim::RecordedRequest> posts() const { return requests("POST", "/Ccenter.aspx"); }
    size_t captchaRequests() const { return requests("GET", "/sjzx/ys_vf_img.aspx").size(); }

    core::ProgramState state;
    std::unique_ptr<services::FeedbackWindow> window;
};

TEST_F(FeedbackTest, VisitShowsTheCaptcha) {
    EXPECT_EQ(state.board.code, sim().scenario().boardCode);
    EXPECT_NE(state.board.cookies.find("ASP.NET_SessionId="), std::string::npos);
    EXPECT_FALSE(window->captchaPicture->picture().isNull());
    EXPECT_EQ(window->focusWidget(), window->captcha);
    // Home page, content page, captcha: the captcha with the content page's cookies.
    ASSERT_EQ(requestsTo(net::kBoardHomeHost).size(), 1u);
    const auto captcha = requests("GET", "/sjzx/ys_vf_img.aspx");
    ASSERT_EQ(captcha.size(), 1u);
    EXPECT_EQ(captcha[0].target, "/sjzx/ys_vf_img.aspx?lx=hexuan71840ly");
    EXPECT_NE(captcha[0].header("Cookie").find("ASP.NET_SessionId="), std::string::npos);

    newCaptcha();
    EXPECT_EQ(captchaRequests(), 2u);
}

TEST_F(FeedbackTest, AcceptedPostsAreSentByteForByteAndCloseTheWindow) {
    struct Case {
        QString nickname, contact, message;
        std::string body;
    };
    const std::string anonymous = "%C4%E4%C3%FB";
    const Case cases[] = {
        {"", "", "hi", "Yz0=lytj&Yz1=n1&Yz2=" + anonymous + "&Yz3=" + anonymous + "%A3%BA%68%69&Yz4=8341"},
        {"", "12345", "hi",
         "Yz0=lytj&Yz1=n1&Yz2=" + anonymous + "&Yz3=" + core::urlEncode(gbk("匿名（12345）：hi")) + "&Yz4=8341"},
        {"小兰", "", "第一行\n第二行",
         "Yz0=lytj&Yz1=n1&Yz2=" + core::urlEncode(gbk("小兰")) + "&Yz3=" +
             core::urlEncode(gbk("小兰：第一行\r\n第二行")) + "&Yz4=8341"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        open();
        sim().clearRequests();
        boxes.clear();
        fill(c.nickname, c.contact, c.message, "8341");
        submit();
        const auto sent = posts();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].body, c.body);
        EXPECT_EQ(sent[0].target, "/Ccenter.aspx?z=" + state.board.code);
        EXPECT_NE(sent[0].header("Cookie").find("ASP.NET_SessionId="), std::string::npos);
        EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded");
        ASSERT_EQ(sim().feedbackPosts().size(), 1u);
        EXPECT_TRUE(sim().feedbackPosts()[0].accepted);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{"留言已成功提交，感谢支持哈！"});
        EXPECT_EQ(boxes[0].caption, "温馨提示：");
        EXPECT_FALSE(window->isVisible());
    }
}

TEST_F(FeedbackTest, WrongCaptchaReloadsTheCaptcha) {
    fill("", "", "hi", "ab12");
    submit();
    const auto sent = posts();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body.substr(sent[0].body.size() - 9), "&Yz4=ab12");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"验证码不正确,请重新输入"});
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->submitButton->isEnabled());
    EXPECT_EQ(window->captcha->text(), "");
    EXPECT_EQ(captchaRequests(), 2u);
    EXPECT_EQ(window->focusWidget(), window->captcha);
}

TEST_F(FeedbackTest, UnknownAnswerFailsAndGuardsSendNothing) {
    fill("a", "1", "", "8341");
    submit();
    fill("a", "1", "hi", "");
    submit();
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"留言忘写了哦~~", "验证码忘写了哦~~"}));
    EXPECT_EQ(window->focusWidget(), window->captcha);
    EXPECT_TRUE(posts().empty());

    // The board answers with a page that shows neither the message nor the captcha complaint.
    sim().setResponse(net::kBoardContentHost, "/Ccenter.aspx", {200, {}, "<html><body>ok</body></html>"});
    postExpectingAnUnknownFailure();
}

// A captcha or a board answer under a failing status is none, whatever bytes come with it: no
// picture, and the post failed, though the error page names the message as an accepted one would.
TEST_F(FeedbackTest, AnswersWithAFailingStatusAreFailures) {
    const net::PageResult picture = net::httpRequest(net::kCaptchaAddress);
    ASSERT_TRUE(picture.ok());
    sim().setResponse(net::kBoardContentHost, "/sjzx/ys_vf_img.aspx", {404, {}, picture.body, "image/gif"});
    sim().clearRequests();
    newCaptcha();
    EXPECT_EQ(captchaRequests(), 1u);
    EXPECT_TRUE(window->captchaPicture->picture().isNull());

    sim().setResponse(net::kBoardContentHost, "/Ccenter.aspx", {500, {}, "<html><body>hi</body></html>"});
    postExpectingAnUnknownFailure();
}

// With the board's host silent, a new captcha or a post keeps the window (and the program) answering:
// the window waits disabled with the busy cursor while its event loop turns, and closing it ends the
// wait at once, with nothing said afterwards.
TEST_F(FeedbackTest, SilentBoardKeepsTheWindowAnsweringAndClosingEndsTheWait) {
    // Only the stop can end the request within the test's patience.
    net::testing::overrideTimeouts(net::Timeouts{std::chrono::seconds(60), std::chrono::seconds(60), {}});
    const std::shared_ptr<void> restore(nullptr, [](void *) { net::testing::overrideTimeouts({}); });
    struct Case {
        const char *name;
        std::function<void()> act;
        std::function<size_t()> requestsSeen;
    };
    const Case cases[] = {
        {"换一张", [&] { emit window->newCaptcha->pressed(); }, [&] { return captchaRequests(); }},
        {"提交",
         [&] {
             fill("", "", "hi", "8341");
             QTest::mouseClick(window->submitButton, Qt::LeftButton);
         },
         [&] { return posts().size(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open();
        sim().setFault(net::kBoardContentHost, servicesim::Fault::Stall);
        boxes.clear();
        const size_t before = c.requestsSeen();
        c.act();
        EXPECT_FALSE(window->isEnabled());
        EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor);
        // The event loop turns while the board keeps silent: a timer fires, again and again.
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(10);
        ASSERT_TRUE(eventually([&] { return c.requestsSeen() == before + 1 && ticks >= 3; }));
        EXPECT_FALSE(window->isEnabled());

        window->close();
        ASSERT_TRUE(eventually([] { return core::runningWorkers() == 0; }, 20000));
        EXPECT_TRUE(boxes.empty());
        sim().clearFaults();
    }
}

} // namespace
} // namespace servicestest
