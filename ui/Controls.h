#pragma once
// Control helpers the program's windows use, on the GUI thread only (a worker hands its result to
// the GUI thread instead of touching a control). Colours are 0x00BBGGRR numbers.

#include <QFont>
#include <QWidget>

#include <string>
#include <string_view>

namespace core {
struct ProgramState;
}

namespace ui {

// Releases the mouse capture, whichever control holds it, and clears the state's hover capture.
// GUI thread.
void releaseHoverCapture(core::ProgramState &state);
// Whether a mouse position (global) lies outside the control, by the hover effects' rule: the
// edges count as inside, the right and bottom ones one pixel beyond the last pixel.
bool isOutside(const QWidget *control, QPoint mouse);

// The text colour a control was given (its palette's text colours, recorded on the control).
void setTextColor(QWidget *control, unsigned bgr);
unsigned textColor(const QWidget *control);
QColor colorFromBgr(unsigned bgr);

// The program's font: 微软雅黑 on Windows, a CJK sans-serif font with the same metrics role elsewhere.
// Naming a font that exists spares the font system a search for fallbacks at every start. Needs
// the application object.
QFont programFont();

} // namespace ui
