#pragma once
// What a screen reader is told a control is. Qt's own controls say it themselves; the program's
// picture controls are pictures to it unless told otherwise, and a picture that acts on a click
// is a button that the reader's "press" clicks.

#include <QAccessible>

class QWidget;

namespace ui {

// Gives `control` (a picture box, or a plain QFrame) the role a screen reader announces (a frame's
// before its accessible name). A picture box spoken of as a button is pressed as a left click on it.
void setSpokenRole(QWidget *control, QAccessible::Role role);

// Lets the screen reader's view of the program use the roles set above; the picture boxes call it.
void installSpokenRoles();

} // namespace ui
