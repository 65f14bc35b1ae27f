#pragma once
// The remote notice: once per start a worker reads the maker's note page, keeps the announcement
// and the update description, stores the newly aired episodes and restarts the program to merge
// them, and offers the update when the page names a newer version. And the menu item "公告".

#include "core/ProgramState.h"

class QWidget;

namespace services {

// Starts the notice thread. It keeps what it finds in `state.notice` (on the GUI thread, while
// `mainWindow` exists; the state outlives the main window), hides `mainWindow` and holds the
// update window when the user agrees to update. GUI thread.
void startNotice(core::ProgramState &state, QWidget *mainWindow);

// The menu item "公告": the announcement, or "暂无公告" while there is none.
void showAnnouncement(const core::ProgramState &state);

// What the main window's start-up starts after the list fill: the notice thread, then the
// counter thread (one visit to the statistics service). Does nothing while the start-up
// services are turned off (core/Startup.h).
void startStartupServices(core::ProgramState &state, QWidget *mainWindow);

} // namespace services
