#pragma once
// The feedback window: a message with nickname and contact, posted to the maker's message board
// together with the captcha the user read from the board's picture.
//
// Controls keep their form names as object names (the comment beside each member).

#include "core/ProgramState.h"

#include <QDialog>

#include <string>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ui {
class PictureBox;
}

namespace services {

class LinkLabel;

class FeedbackWindow : public QDialog {
    Q_OBJECT
public:
    // Visits the board in the background at once (board code, cookies, captcha) and keeps the
    // visit in `state`'s board session, which outlives the window.
    explicit FeedbackWindow(core::ProgramState &state, QWidget *parent = nullptr);

    ui::PictureBox *headingPicture; // 图片框1
    QLabel *heading;                // 标签1
    QGroupBox *group;               // 分组框1
    QFrame *messageFrame;           // 外形框1
    QPlainTextEdit *message;        // 编辑框1: the message (required)
    QLabel *nicknameLabel;          // 标签2 "昵称："
    QLineEdit *nickname;            // 编辑框2
    QLabel *contactLabel;           // 标签3 "QQ："
    QLineEdit *contact;             // 编辑框3
    QFrame *separator;              // 外形框2
    ui::PictureBox *captchaPicture; // 图片框2
    LinkLabel *newCaptcha;          // 超级链接框1 "换一张"
    QLabel *captchaLabel;           // 标签4 "验证码："
    QLineEdit *captcha;             // 编辑框4: the captcha text (required)
    QPushButton *submitButton;      // 按钮1 "提交"
    QPushButton *cancelButton;      // 按钮2 "取消"

    // A new captcha picture with the visit's cookies, then the focus to the captcha field. The
    // window waits for it without input (see waitForNetwork).
    void loadCaptcha();
    // Checks the form and posts it; the window waits for the board's answer without input, then
    // says what came of it.
    void onSubmitClicked();
    void showCaptcha(const std::string &pictureBytes);

private:
    void buildControls();
    void startCaptchaThread();
    void onBoardAnswered(const std::string &answer, const QString &text);

    core::ProgramState &state_;
};

// Opens the feedback window fully modal over `parent` and returns when it closes.
void openFeedback(core::ProgramState &state, QWidget *parent);

} // namespace services
