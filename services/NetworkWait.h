#pragma once
// A window that waits for the network without freezing: the request runs on a worker while the
// window takes no input and shows the busy cursor, and its event loop (and the program's) keeps
// turning, so it repaints, answers the window manager and can be closed.

#include <functional>
#include <memory>
#include <utility>

class QWidget;

namespace services {

// Runs `work` on a worker while `window` waits for it, disabled and with the busy cursor. Once the
// work is done, `then` runs on the GUI thread from the event loop, the window enabled again, only
// when the window still exists and is shown. Hiding or destroying the window, or the program's
// end, stops the work's transfers at once (they end with their failure result) and drops `then`.
// Once the program's end was asked for, nothing starts.
void waitForNetwork(QWidget *window, std::function<void()> work, std::function<void()> then);

// The same with the work's answer handed to `then`.
template <typename T>
void waitForNetwork(QWidget *window, std::function<T()> work, std::function<void(T)> then) {
    auto answer = std::make_shared<T>();
    waitForNetwork(
        window, [work = std::move(work), answer] { *answer = work(); },
        [then = std::move(then), answer] { then(std::move(*answer)); });
}

} // namespace services
