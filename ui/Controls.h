#pragma once
// Control operations the program's logic uses. Every function may be called from any thread:
// off the GUI thread it waits while the GUI thread does the work. Texts are GBK; colours are
// 0x00BBGGRR numbers. A control that no longer exists reads as empty and ignores writes.
//
// Controls are addressed by guards: a worker gets its guard from the GUI thread when its job is
// made (a guard made from a raw pointer on the worker could not tell a destroyed control).

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <string>
#include <string_view>

namespace core {
struct ProgramState;
}

namespace ui {

using ControlRef = QPointer<QWidget>;

// Releases the mouse capture, whichever control holds it, and clears the state's hover capture.
// GUI thread.
void releaseHoverCapture(core::ProgramState &state);
// Whether a mouse position (global) lies outside the control, by the hover effects' rule: the
// edges count as inside, the right and bottom ones one pixel beyond the last pixel.
bool isOutside(const QWidget *control, QPoint mouse);

QString toQString(std::string_view gbk);
std::string fromQString(const QString &text);

// Caption of a window, label, button or edit box; the current text of a combo box.
void setCaption(const ControlRef &control, std::string_view gbk);
std::string caption(const ControlRef &control);

// "Visible" is the control's own flag: a shown control on a hidden page still counts as visible.
void setVisible(const ControlRef &control, bool visible);
bool isVisible(const ControlRef &control);
void setDisabled(const ControlRef &control, bool disabled);
bool isDisabled(const ControlRef &control);

void setTextColor(const ControlRef &control, unsigned bgr);
unsigned textColor(const ControlRef &control);
QColor colorFromBgr(unsigned bgr);

void giveFocus(const ControlRef &control);

// The program's font: 微软雅黑 on Windows, a CJK sans-serif font with the same metrics role elsewhere.
// Naming a font that exists spares the font system a search for fallbacks at every start. Needs
// the application object.
QFont programFont();

} // namespace ui
