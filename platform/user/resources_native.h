// Inside the window layer only: what the resource handles stand for.
#pragma once

#include <QCursor>
#include <QIcon>

#include "winuser.h"
#include "resources.h"

namespace zuvi::user {

// Null for a handle that LoadMenuA did not give.
const MenuResource *menuOf(HMENU menu);
// An empty icon for a handle that LoadIconA did not give.
QIcon iconOf(HICON icon);
// The arrow for a handle that LoadCursorA did not give.
QCursor cursorOf(HCURSOR cursor);

} // namespace zuvi::user
