#pragma once
// The program's own folder as the services find it. A program installed under /usr or /opt is
// read-only for the users who run it: what the program would write beside itself then goes to
// the user's own folders, or, for the self-update, cannot be done at all.

#include <string>

namespace services {

// Whether this process can make new files in `folder` (UTF-8). Tried, not read from the folder's
// mode bits, so access control lists, read-only mounts and the superuser all count as they are.
bool canWriteInto(const std::string &folder);

// The folder (UTF-8, no trailing separator) the player page is written into: the run directory
// when it takes files, else the user's cache folder for the program (made when missing).
std::string playerPageFolder();

} // namespace services
