// Inside the window layer only: keys as the program sees them.
#pragma once

#include <QKeyEvent>

#include "messages.h"

namespace zuvi::user {

// The virtual-key code of a Qt key event; 0 for a key the program has no
// code for.
UINT virtualKeyOf(const QKeyEvent &event);
// Posts what a key press or release on a window's client becomes: WM_KEYDOWN
// or WM_KEYUP (WM_SYSKEYDOWN, WM_SYSKEYUP while Alt is held) and WM_CHAR for
// the text of a press. Nothing when the window takes no input.
void postKey(HWND window, const QKeyEvent &event, bool press);

} // namespace zuvi::user
