#pragma once
// What a benchmark program that starts the web engine sets before its application object, as the
// program's own entry does (playback/Browser.h): the engine's sandbox off for root, GL contexts
// shared with the engine, and no OpenGL offered where the machine has no graphics device.

#include "playback/Browser.h"

namespace benchside {

inline void prepareForWebEngine() { playback::prepareBrowserBeforeApplication(); }

} // namespace benchside
