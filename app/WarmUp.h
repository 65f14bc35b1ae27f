#pragma once
// Work the program does once its main window is on screen and the user has nothing to wait for:
// the image library's codecs and the web engine are started then, so that neither the first
// paint nor the first play pays for them.

#include <functional>

class QWidget;
namespace core {
struct ProgramState;
}

namespace app {

// After `window`'s first paint, each time the event loop is idle, starts the next of: the image
// library, the web engine with the mini player's browser made ahead, the (hidden) mini player
// around that browser, for `state`. `warmed` is called on the GUI thread when all are ready. GUI
// thread only.
void warmUpAfterFirstPaint(QWidget *window, core::ProgramState &state, std::function<void()> warmed = {});

} // namespace app
