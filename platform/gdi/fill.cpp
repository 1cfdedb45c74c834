/*
 * Fills a rectangle of a context's surface with a stock brush, after cutting it down to the
 * visible area so that the row writes stay inside the pixel buffer.
 */
#include <algorithm>

#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"

int FillRect(HDC dc, const RECT *rect, HBRUSH brush) {
    using namespace zuvi::gdi;
    Context *context = findContext(dc);
    const StockObject *entry = findObject(brush);
    if (context == nullptr || rect == nullptr || entry == nullptr ||
        entry->kind != ObjectKind::brush) {
        return 0;
    }
    if (!entry->paints) {
        return 1; // the null brush paints nothing, and that is no failure
    }
    const RECT visible = visibleRect(*context);
    const LONG left = std::max(rect->left, visible.left);
    const LONG top = std::max(rect->top, visible.top);
    const LONG right = std::min(rect->right, visible.right);
    const LONG bottom = std::min(rect->bottom, visible.bottom);
    // Must come before the loop: std::fill on a reversed range would run past the row, whereas top
    // >= bottom just gives no iterations.
    if (left >= right) {
        return 1;
    }
    Surface &surface = *context->surface;
    const uint32_t pixel = pixelOf(entry->colour);
    for (LONG y = top; y < bottom; ++y) {
        uint32_t *row = surface.data() + static_cast<size_t>(y) * surface.width();
        std::fill(row + left, row + right, pixel);
    }
    return 1;
}
