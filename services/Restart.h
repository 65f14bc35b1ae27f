#pragma once
// Restarting the program: a script beside the executable waits a moment and starts the program
// again, and this process ends at once.

namespace services {

// Writes the restart script into the run directory, runs it and ends the process. `seconds` is the
// delay before the new start (2 when not greater than 0). Answers false, and the caller goes on,
// when the executable is not in the run directory or the script could not be written or started.
// From any thread.
bool restartProgram(int seconds = 0);

} // namespace services
