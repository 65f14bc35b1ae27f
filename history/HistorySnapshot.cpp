/*
 * Picks the episode to continue from the newest play recorded for one series in one audio.
 */
#include "history/HistorySnapshot.h"

#include <algorithm>

namespace history {

std::optional<int> nextToContinue(const Snapshot &snapshot, int series, int audio, int episodeCount) {
    if (episodeCount <= 0)
        return std::nullopt;
    const auto last = snapshot.lastPlayed.constFind(Track{series, audio});
    if (last == snapshot.lastPlayed.cend())
        return 1;
    if (last->episode >= episodeCount)
        return std::nullopt;
    // A stored episode of 0 or less still gives 1; last played 3 of 10 gives 4.
    return std::max(last->episode + 1, 1);
}

} // namespace history
