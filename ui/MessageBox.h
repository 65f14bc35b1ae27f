#pragma once
// Message boxes with the program's styles and answer codes, callable from any thread.

#include <QString>

#include <functional>

namespace ui {

enum MessageStyle { Information = 64, InformationOkCancel = 65, QuestionYesNo = 36, Warning = 48 };
enum MessageAnswer { AnswerOk = 0, AnswerCancel = 1, AnswerYes = 5, AnswerNo = 6 };

// Shows a task-modal message box on the GUI thread (the caller waits, from any thread). Texts are
// shown as plain text; an empty caption shows "信息：". Answers AnswerCancel/AnswerNo
// (AnswerOk for a box with OK alone) without showing a box once the program's end was asked for, and
// when the end closed it or shutdown cut it short.
int messageBox(const QString &text, int style, const QString &caption = {});

using MessageBoxHook = std::function<int(const QString &text, int style, const QString &caption)>;
// Tests answer message boxes through this hook instead of a window (empty hook: real boxes).
void setMessageBoxHook(MessageBoxHook hook);

} // namespace ui
