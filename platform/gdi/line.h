// The line rasterizer behind LineTo.
//
// A line from `from` to `to` is walked along its major axis (x when
// |dx| >= |dy|, so diagonals too), one pixel per step, `to` itself left out.
// At each step the minor coordinate is the one nearest the ideal line; where
// the ideal line passes exactly halfway between two pixels, the smaller
// coordinate wins (the upper pixel of an x-major line, the left one of a
// y-major line). The rule looks only at the line, never at its direction,
// so a line drawn either way paints the same pixels apart from the end
// point each leaves out.
#pragma once

#include "platform/gdi/surface.h"

namespace zuvi::gdi {

// Paints the pixels of the line that fall inside visible (which must lie
// within the surface); the time taken follows the visible part only.
void drawLine(Surface &surface, const RECT &visible, POINT from, POINT to, uint32_t pixel);

} // namespace zuvi::gdi
