// Inside the window layer only: the signals that ask the process to end,
// turned into WM_ENDSESSION for every top-level window (messages.h).
#pragma once

namespace zuvi::user {

// From now on SIGTERM, SIGINT and SIGHUP post WM_ENDSESSION instead of
// ending the process. The handler only writes the signal's number into a
// pipe, which the Qt loop reads (from when it starts, if it has not yet) and
// posts from, on the user-interface thread. Once per process; later calls
// do nothing. User-interface thread.
void catchEndSignals();
// The Qt loop starts: it reads the pipe from now on, when the signals are
// caught. User-interface thread, with the application made.
void readEndSignalsInLoop();

} // namespace zuvi::user
