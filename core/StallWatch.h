#pragma once
// A watch on the GUI thread's event loop, for runs that drive the program from outside: a worker
// hands the GUI thread an empty call every period and measures how long the call waits for its
// turn. Every wait of `reportFrom` or longer is appended to a log file as it ends:
//
//     start <wall-clock ms since 1970>
//     wait <milliseconds waited> <wall-clock ms since 1970 when the wait ended>
//
// so the driver can tell which of its steps held up the window.

#include <chrono>
#include <memory>
#include <string>

namespace core {

class StallWatch {
public:
    // Watches when `logPath` is not empty; does nothing otherwise.
    explicit StallWatch(const std::string &logPath, std::chrono::milliseconds period = std::chrono::milliseconds(50),
                        std::chrono::milliseconds reportFrom = std::chrono::milliseconds(100));
    // Ends the watch; its worker leaves after its current look (at once at shutdown).
    ~StallWatch();
    StallWatch(const StallWatch &) = delete;
    StallWatch &operator=(const StallWatch &) = delete;

    // The longest wait seen so far.
    std::chrono::milliseconds longestWait() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace core
