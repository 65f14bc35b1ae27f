/*
 * Keeps the route table as an immutable vector behind a shared pointer. Writers build a new table
 * and swap the pointer under the mutex; readers copy it out or, through routeSnapshot, hold the
 * pointer itself, so a transfer keeps the table it found. The demo build routes every service host
 * to a loopback port.
 */
#include "net/Services.h"

#include "net/Transfer.h"

#include <charconv>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

#ifndef LYM_DEMO_SIM_PORT
#define LYM_DEMO_SIM_PORT 0
#endif

namespace net {
namespace {

std::mutex routesMutex;
// Starts empty and is never null, so a snapshot may be dereferenced at once.
std::shared_ptr<const std::vector<Route>> routeTable = std::make_shared<const std::vector<Route>>();

} // namespace

std::vector<std::string_view> serviceHosts() {
    // Two player hosts, the ten picture hosts, then nine more: 21 entries.
    std::vector<std::string_view> hosts = {kPlayerHost, kIqiyiPlayerHost};
    hosts.insert(hosts.end(), kIqiyiPictureHosts.begin(), kIqiyiPictureHosts.end());
    hosts.insert(hosts.end(), {kYoukuHost, kTencentHost, kPptvPageHost, kPptvImageHost, kNoteHost, kBoardHomeHost,
                               kBoardContentHost, kCounterHost, kUpdateFileHost});
    return hosts;
}

void setRoutes(std::vector<Route> routes) {
    // Built before the lock so only the pointer swap is guarded; the old table lives on while any
    // snapshot holds it.
    auto table = std::make_shared<const std::vector<Route>>(std::move(routes));
    std::lock_guard lock(routesMutex);
    routeTable = std::move(table);
}

std::vector<Route> routes() {
    std::lock_guard lock(routesMutex);
    return *routeTable;
}

void clearRoutes() { setRoutes({}); }

int demoSimulatorPort() {
    if (LYM_DEMO_SIM_PORT == 0)
        return 0;
    // The demo build only: a test that runs its own simulator on a free port names it here.
    if (const char *value = std::getenv("LYM_DEMO_SIM_PORT")) {
        const std::string_view digits(value);
        int port = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        // A value such as "8080x", "0" or "70000" fails these checks, and the compiled port is
        // used.
        if (error == std::errc() && end == digits.data() + digits.size() && port > 0 && port <= 65535)
            return port;
    }
    return LYM_DEMO_SIM_PORT;
}

void installDemoRoutes() {
    const int port = demoSimulatorPort();
    if (port == 0)
        return;
    std::vector<Route> table;
    for (std::string_view host : serviceHosts())
        table.push_back({std::string(host), 0, "127.0.0.1", port});
    setRoutes(std::move(table));
}

namespace detail {

std::shared_ptr<const std::vector<Route>> routeSnapshot() {
    std::lock_guard lock(routesMutex);
    return routeTable;
}

} // namespace detail
} // namespace net
