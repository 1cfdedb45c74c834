// Inside the platform only: the pixel surfaces that windows and owner-drawn
// controls own, and device contexts on them. The window layer makes a
// context for BeginPaint and GetDC and shows the surface afterwards; tests
// read surfaces back pixel by pixel. Surfaces, contexts and drawing are
// used from the user-interface thread only, so nothing here takes a lock.
#pragma once

#include <cstdint>
#include <vector>

#include "gdi.h"

namespace zuvi::gdi {

// Pixels as 0xFFRRGGBB, the layout of QImage::Format_RGB32, rows top to
// bottom with no padding; sizes are device pixels.
class Surface {
  public:
    // New pixels take fill; pixels inside both the old and the new size keep
    // their colour.
    void resize(int width, int height, uint32_t fill);
    int width() const { return width_; }
    int height() const { return height_; }
    uint32_t *data() { return pixels_.data(); }
    const uint32_t *data() const { return pixels_.data(); }
    uint32_t pixel(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

  private:
    std::vector<uint32_t> pixels_;
    int width_ = 0;
    int height_ = 0;
};

uint32_t pixelOf(COLORREF colour);
// The colour a brush or pen paints with; false for the null brush and pen
// and for handles that are not drawing objects.
bool colourOf(HGDIOBJ object, COLORREF *colour);

// A context drawing on surface, clipped to clip (surface coordinates) and to
// the surface, with the black pen, the white brush and position (0, 0)
// selected. The surface must outlive the context; deleteDC ends it, and a
// deleted context is refused by every call.
HDC createDC(Surface &surface, const RECT &clip);
void deleteDC(HDC dc);

} // namespace zuvi::gdi
