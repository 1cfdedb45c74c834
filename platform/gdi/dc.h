// The context table. An HDC is a key into it, never a pointer, so a context
// that was deleted (or a value that never was one) is simply not found.
// Contexts are made, used and deleted on the user-interface thread only;
// the table takes no lock.
#pragma once

#include "platform/gdi/surface.h"

namespace zuvi::gdi {

struct Context {
    Surface *surface;
    RECT clip;
    HGDIOBJ pen;
    HGDIOBJ brush;
    POINT position;
};

// The live context a handle names, or null.
Context *findContext(HDC dc);

// Where a context may draw: its clip rectangle within the surface as the
// surface is now (a window may have been resized since the context was made).
RECT visibleRect(const Context &context);

} // namespace zuvi::gdi
