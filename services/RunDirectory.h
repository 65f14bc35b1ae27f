#pragma once
// The program's own folder as the services find it. A program installed under /usr or /opt is
// read-only for the users who run it: what the program would write beside itself then goes to
// the user's own folders, or, for the self-update, cannot be done at all.

#include <QString>

namespace services {

// Whether this process can make new files in `folder`. Tried, not read from the folder's
// mode bits, so access control lists, read-only mounts and the superuser all count as they are.
bool canWriteInto(const QString &folder);

// The folder (no trailing separator) the player page is written into: the run directory
// when it takes files, else the user's cache folder for the program (made when missing).
QString playerPageFolder();

} // namespace services
