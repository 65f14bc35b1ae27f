#pragma once
// What a benchmark program that starts the web engine sets before its application object, as the
// program's own entry does (playback/Browser.h): the engine's sandbox off for root, and GL
// contexts shared with the engine where the machine has a graphics device.

#include "playback/Browser.h"

namespace benchside {

inline void prepareForWebEngine() { playback::prepareBrowserBeforeApplication(); }

} // namespace benchside
