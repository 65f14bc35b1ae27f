/*
 * Holds one process-wide switch, on from the start, set and read atomically.
 */
#include "core/Startup.h"

#include <atomic>

namespace core {
namespace {
std::atomic<bool> g_enabled{true};
} // namespace

void setStartupServicesEnabled(bool enabled) { g_enabled.store(enabled); }

bool startupServicesEnabled() { return g_enabled.load(); }

} // namespace core
