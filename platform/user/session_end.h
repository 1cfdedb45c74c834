// Inside the window layer only: the signals that ask the process to end,
// turned into WM_ENDSESSION for every top-level window (messages.h).
#pragma once

namespace zuvi::user {

// From now on SIGTERM, SIGINT and SIGHUP post WM_ENDSESSION instead of
// ending the process. The handler only writes the signal's number into a
// pipe; the message loop reads it and posts, on the user-interface thread.
// Needs the QApplication; once per process (later calls do nothing).
// User-interface thread.
void watchEndSignals();

} // namespace zuvi::user
