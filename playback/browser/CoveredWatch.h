#pragma once
// A player window wholly covered by other windows shows nothing, yet its page would go on drawing
// every frame of the movie. The window system is asked to tell when the view's window is covered
// and uncovered, and the page is told it is out of sight meanwhile, as when the window is
// minimised: the movie and its sound go on, the drawing stops.
//
// An X server tells a window when it is wholly covered. Under a compositing manager, or on another
// window system, no window is ever told so, and nothing changes.

class QWebEngineView;

namespace browsermodule {

// Watches the window `view` is shown in, for as long as the view lives.
void hideWhileCovered(QWebEngineView *view);

} // namespace browsermodule
