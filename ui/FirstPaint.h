#pragma once
// Work a window puts off until the user sees it: runs once the window has painted for the first
// time and the event loop has handled what was waiting, so that it never delays the first paint.

#include <functional>

class QWidget;

namespace ui {

// Calls `work` on the GUI thread after `window`'s first paint, once the event loop is idle; not at
// all when the window goes before it paints. GUI thread only.
void afterFirstPaint(QWidget *window, std::function<void()> work);

} // namespace ui
