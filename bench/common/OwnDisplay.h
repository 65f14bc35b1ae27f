#pragma once
// Benchmarks that need an X server run themselves again on one of their own when started without
// a display (tests/flash/on-own-display.sh, which starts Xvfb and sets DISPLAY and the platform).

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace benchside {

// Returns only when there is a display already, or when the program could not be run again
// (then it says so); `screen` is the X server's screen, e.g. "2100x800x24", or null for the default;
// `windowManager` a window manager to run on it, or null for none.
inline void runAgainOnOwnDisplay(int argc, char **argv, const char *script, const char *screen = nullptr,
                                 const char *windowManager = nullptr) {
    if (std::getenv("DISPLAY"))
        return;
    if (screen)
        setenv("OWN_DISPLAY_SCREEN", screen, 1);
    if (windowManager)
        setenv("OWN_DISPLAY_WM", windowManager, 1);
    std::vector<char *> again{const_cast<char *>(script)};
    again.insert(again.end(), argv, argv + argc);
    again.push_back(nullptr);
    execv(again[0], again.data());
    std::perror("no X server of its own");
}

} // namespace benchside
