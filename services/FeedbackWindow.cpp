/*
 * Builds the feedback dialog, visits the board on a worker as soon as it is made, and posts the
 * message. The worker fetches the board code, then the visit's cookies, then a captcha picture,
 * and hands each result to the GUI thread for the program state's board session. loadCaptcha and
 * onSubmitClicked read that session when they start, run their request through waitForNetwork and
 * write the returned cookies back. onBoardAnswered turns the board's answer into closing, a fresh
 * captcha or a retry, and openFeedback runs the whole window modally.
 */
#include "services/FeedbackWindow.h"

#include "core/Board.h"
#include "core/Feedback.h"
#include "core/Threads.h"
#include "ui/Forms.h"
#include "services/LinkLabel.h"
#include "services/NetworkWait.h"
#include "text/Gbk.h"
#include "text/Text.h"
#include "ui/Controls.h"
#include "ui/MessageBox.h"
#include "ui/PictureBox.h"

#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace services {

using ui::clientSizeOf;
using ui::formButton;
using ui::place;
using ui::plainLabel;
namespace {

// Every notice of this window is an information box under the same title.
void tell(const QString &message) { ui::messageBox(message, ui::Information, QStringLiteral("温馨提示：")); }

// The edit box's text with its lines ending in CR LF, as the board takes them.
QString messageText(const QPlainTextEdit *edit) {
    // Each LF becomes CR LF, so "a\nb" is sent as "a\r\nb"; an empty box stays empty, which
    // onSubmitClicked relies on.
    return edit->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

} // namespace

FeedbackWindow::FeedbackWindow(core::ProgramState &state, QWidget *parent) : QDialog(parent), state_(state) {
    setObjectName(QStringLiteral("FeedbackWindow"));
    setWindowTitle(QStringLiteral("留言"));
    setModal(true);
    buildControls();
    setFixedSize(clientSizeOf(421, 426));
    move(50, 50);
    // Created: the message takes the focus, and the board visit begins.
    message->setFocus(Qt::OtherFocusReason);
    // Started only after buildControls, because the worker's last step calls showCaptcha, which
    // uses captchaPicture and captcha.
    startCaptchaThread();
}

void FeedbackWindow::buildControls() {
    // Positions are relative to each control's parent: the message box sits inside messageFrame,
    // which sits inside group.
    headingPicture = place(new ui::PictureBox(this), "图片框1", 24, 16, 24, 24);
    heading = plainLabel(this, "标签1", 56, 16, 336, 32, QStringLiteral("你有什么好的意见或建议，赶快告诉我吧！"));
    group = place(new QGroupBox(this), "分组框1", 16, 48, 384, 288);
    messageFrame = place(new QFrame(group), "外形框1", 1, 8, 381, 160);
    message = place(new QPlainTextEdit(messageFrame), "编辑框1", 16, 16, 352, 144);
    nicknameLabel = plainLabel(group, "标签2", 16, 176, 56, 24, QStringLiteral("昵称："));
    nickname = place(new QLineEdit(group), "编辑框2", 80, 176, 112, 24);
    contactLabel = plainLabel(group, "标签3", 200, 176, 56, 24, QStringLiteral("QQ："));
    contact = place(new QLineEdit(group), "编辑框3", 256, 176, 112, 24);
    separator = place(new QFrame(group), "外形框2", 8, 216, 368, 1);
    separator->setFrameShape(QFrame::HLine);
    captchaPicture = place(new ui::PictureBox(group), "图片框2", 16, 232, 100, 35);
    newCaptcha = place(new LinkLabel(QStringLiteral("换一张"), group), "超级链接框1", 120, 248, 56, 24);
    captchaLabel = plainLabel(group, "标签4", 201, 240, 71, 24, QStringLiteral("验证码："));
    captcha = place(new QLineEdit(group), "编辑框4", 280, 240, 88, 24);
    submitButton = formButton(this, "按钮1", 192, 344, 96, 36, QStringLiteral("提交"));
    cancelButton = formButton(this, "按钮2", 304, 344, 96, 36, QStringLiteral("取消"));

    // Each connection has this window as its context, so it ends when the window is destroyed.
    connect(newCaptcha, &LinkLabel::pressed, this, [this] { loadCaptcha(); });
    connect(submitButton, &QPushButton::clicked, this, [this] { onSubmitClicked(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { close(); });
}

void FeedbackWindow::startCaptchaThread() {
    // The state is captured by reference and the window only through a QPointer, since the worker
    // can outlive the window.
    core::startWorker([&state = state_, window = QPointer<FeedbackWindow>(this)] {
        // Each step's result goes to the GUI thread as it comes, without waiting there. The
        // window's guard also guards the state: the state outlives every window.
        const auto onWindow = [&window](std::function<void(FeedbackWindow &)> change) {
            core::postToGui([window, change = std::move(change)] {
                if (window)
                    change(*window);
            });
        };
        // The steps depend on each other in order: the cookies request needs the code and the
        // captcha request needs the cookies.
        const std::string code = core::fetchBoardCode();
        // Values are copied into the posted call, because the worker's locals are gone by the time
        // the GUI thread runs it.
        onWindow([&state, code](FeedbackWindow &) { state.board.code = code; });
        std::string visit = core::fetchBoardCookies(code);
        onWindow([&state, visit](FeedbackWindow &) { state.board.cookies = visit; });
        // The captcha's answer may add to the visit's cookies.
        const std::string picture = core::fetchCaptcha(visit);
        // The cookies are written again with the visit as it stands after the captcha request,
        // together with the picture.
        onWindow([&state, visit, picture](FeedbackWindow &w) {
            state.board.cookies = visit;
            w.showCaptcha(picture);
        });
    });
}

void FeedbackWindow::showCaptcha(const std::string &pictureBytes) {
    captchaPicture->setBackgroundPicture(pictureBytes);
    captcha->setFocus(Qt::OtherFocusReason);
}

namespace {

// A board request's answer and the visit's cookies with what the answer set.
struct BoardAnswer {
    // The answer's bytes: a captcha picture or the board's reply page.
    std::string body;
    std::string cookies;
};

} // namespace

void FeedbackWindow::loadCaptcha() {
    waitForNetwork<BoardAnswer>(
        this,
        [cookies = state_.board.cookies]() mutable {
            std::string picture = core::fetchCaptcha(cookies);
            return BoardAnswer{std::move(picture), std::move(cookies)};
        },
        [this](BoardAnswer captcha) {
            state_.board.cookies = std::move(captcha.cookies);
            showCaptcha(captcha.body);
        });
}

void FeedbackWindow::onSubmitClicked() {
    const QString text = messageText(message);
    // The message is checked before the captcha; a message of only blanks is not empty and goes
    // on.
    if (text.isEmpty()) {
        tell(QStringLiteral("留言忘写了哦~~"));
        return;
    }
    const QString typedCaptcha = captcha->text();
    if (typedCaptcha.isEmpty()) {
        tell(QStringLiteral("验证码忘写了哦~~"));
        captcha->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Disabled so a second click cannot post again while the answer is awaited; every outcome but
    // Accepted enables it again.
    submitButton->setEnabled(false);
    const std::string form =
        core::feedbackForm(nickname->text(), contact->text(), text, typedCaptcha);
    waitForNetwork<BoardAnswer>(
        this,
        [code = state_.board.code, cookies = state_.board.cookies, form]() mutable {
            std::string answer = core::postToBoard(code, cookies, form);
            return BoardAnswer{std::move(answer), std::move(cookies)};
        },
        [this, text](BoardAnswer answer) {
            state_.board.cookies = std::move(answer.cookies);
            onBoardAnswered(answer.body, text);
        });
}

void FeedbackWindow::onBoardAnswered(const std::string &answer, const QString &text) {
    switch (core::feedbackOutcome(answer, text)) {
    case core::FeedbackOutcome::Accepted:
        tell(QStringLiteral("留言已成功提交，感谢支持哈！"));
        close();
        break;
    // The field is emptied and a new picture fetched; showCaptcha then puts the focus back in the
    // field.
    case core::FeedbackOutcome::WrongCaptcha:
        tell(core::wrongCaptchaText());
        submitButton->setEnabled(true);
        captcha->clear();
        loadCaptcha();
        break;
    // The message and the typed captcha are kept, so the user can submit again as is.
    case core::FeedbackOutcome::Failed:
        tell(QStringLiteral("提交失败，未知错误"));
        submitButton->setEnabled(true);
        break;
    }
}

void openFeedback(core::ProgramState &state, QWidget *parent) {
    // The window lives on this stack until exec returns; posted results that arrive later find
    // their QPointer null and are dropped.
    FeedbackWindow window(state, parent);
    window.exec();
}

} // namespace services
