// Inside the window layer only: the update regions' part in the message loop.
#pragma once

#include "messages.h"

namespace zuvi::user {

// WM_PAINT for the first shown window (null: any) whose update region is not
// empty; `remove` marks it taken until BeginPaint or a new invalidation.
bool takePaint(HWND window, bool remove, MSG &out);

} // namespace zuvi::user
