// Inside the window layer only: the message loop on Qt. The pump lets Qt
// deliver its input and waits in Qt's event loop; the source makes WM_PAINT
// and WM_TIMER.
#pragma once

#include <functional>

namespace zuvi::user {

// Installs the Qt pump and the paint and timer source, once; needs the
// QApplication. User-interface thread.
void installQtLoop();
// Installs only the paint and timer source, once (timers work without a
// display too).
void installWindowSource();
// Runs step the next time a loop waiting in the Qt pump finds nothing to
// deliver, one step per idle moment, in order.
void queueIdleStep(std::function<void()> step);

} // namespace zuvi::user
