#pragma once
// A watch history as a fan who has used the program for years has one, for the benchmarks that
// measure the main window with it present.

#include <QString>

namespace benchapp {

// Writes `plays` plays into a new history file at `path` (made by the history library itself,
// so it is the program's own format), spread over the first `episodes` episodes of the TV list in
// both audios, one a day going back from now.
void writeHistory(const QString &path, int plays, int episodes);

} // namespace benchapp
