// Ctrl-C and termination requests: noted by a signal handler and acted on by
// the command between frames, so that temporary files are removed on the way
// out instead of being left behind.
#pragma once

namespace brixtool {

// Installs handlers for SIGINT and SIGTERM (a second signal ends the process
// at once).
void catchInterrupts();

// The signal received, or 0.
int interruption();

} // namespace brixtool
