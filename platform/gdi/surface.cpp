// Pixel surfaces. A window's surface follows its client size, so a resize
// keeps what is already drawn where both sizes overlap.
#include "surface.h"

#include <algorithm>

namespace zuvi::gdi {

void Surface::resize(int width, int height, uint32_t fill) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) {
        return;
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
    const int keepWidth = std::min(width, width_);
    const int keepHeight = std::min(height, height_);
    for (int y = 0; y < keepHeight; ++y) {
        const uint32_t *from = pixels_.data() + static_cast<size_t>(y) * width_;
        std::copy(from, from + keepWidth, pixels.data() + static_cast<size_t>(y) * width);
    }
    pixels_ = std::move(pixels);
    width_ = width;
    height_ = height;
}

uint32_t pixelOf(COLORREF colour) {
    return 0xFF000000u | (static_cast<uint32_t>(GetRValue(colour)) << 16) |
           (static_cast<uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour);
}

} // namespace zuvi::gdi
