#pragma once
// Work a window puts off until the user sees what it shows now: runs once the widget has painted
// next and the event loop has handled what was waiting, so that it never delays that paint.

#include <functional>

class QWidget;

namespace ui {

// Calls `work` on the GUI thread after `widget`'s next paint, once the event loop is idle (at once
// when idle if the widget is hidden within its window); not at all when the widget goes before it
// paints. GUI thread only.
void afterNextPaint(QWidget *widget, std::function<void()> work);

} // namespace ui
