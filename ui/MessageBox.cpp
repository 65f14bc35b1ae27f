/*
 * Runs every message box through runOnGui, so a caller on any thread gets its answer from the GUI
 * thread. A test hook can replace the real QMessageBox. The hook is swapped under a mutex and
 * copied out under the same lock, so it runs unlocked and a concurrent setMessageBoxHook cannot
 * change it in the middle of a call.
 */
#include "ui/MessageBox.h"

#include "core/Threads.h"

#include <QApplication>
#include <QMessageBox>

#include <mutex>

namespace ui {
namespace {

std::mutex g_hookMutex;
MessageBoxHook g_messageBoxHook;

} // namespace

void setMessageBoxHook(MessageBoxHook hook) {
    std::lock_guard lock(g_hookMutex);
    g_messageBoxHook = std::move(hook);
}

int messageBox(const QString &text, int style, const QString &caption) {
    const QString shownCaption = caption.isEmpty() ? QStringLiteral("信息：") : caption;
    MessageBoxHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_messageBoxHook;
    }
    // The declined answer depends on the style. QuestionYesNo gives AnswerNo and
    // InformationOkCancel gives AnswerCancel. Warning, Information and any other style give
    // AnswerOk, because those boxes have an OK button alone.
    const int declined = (style == QuestionYesNo) ? AnswerNo : (style == InformationOkCancel ? AnswerCancel : AnswerOk);
    // Once the program is asked to end, no new box opens: the caller goes on as if it was declined.
    if (core::endRequested())
        return declined;
    int answer = declined;
    // A set hook answers in place of the window, and its return value is passed back unchanged.
    core::runOnGui([&] {
        if (hook) {
            answer = hook(text, style, shownCaption);
            return;
        }
        QMessageBox box(QApplication::activeWindow());
        box.setWindowModality(Qt::ApplicationModal);
        box.setTextFormat(Qt::PlainText);
        box.setWindowTitle(shownCaption);
        box.setText(text);
        switch (style) {
        case InformationOkCancel:
            box.setIcon(QMessageBox::Information);
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case QuestionYesNo:
            box.setIcon(QMessageBox::Question);
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case Warning:
            box.setIcon(QMessageBox::Warning);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        default:
            box.setIcon(QMessageBox::Information);
            box.setStandardButtons(QMessageBox::Ok);
        }
        // Cancel and any other result that is not OK, Yes or No fall to the default and become the
        // style's declined answer.
        switch (box.exec()) {
        case QMessageBox::Ok:
            answer = AnswerOk;
            break;
        case QMessageBox::Yes:
            answer = AnswerYes;
            break;
        case QMessageBox::No:
            answer = AnswerNo;
            break;
        default:
            answer = declined;
        }
    });
    return answer;
}

} // namespace ui
