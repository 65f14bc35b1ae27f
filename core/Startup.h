#pragma once
// Whether the main window's start-up starts the remote notice and the visit counter. On in the
// program; the widget test programs turn it off, so that a window they start reaches no service
// unless a test points the services at the simulator and turns it on again.

namespace core {

void setStartupServicesEnabled(bool enabled);
bool startupServicesEnabled();

} // namespace core
