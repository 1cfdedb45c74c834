// Pixel surfaces. A window's surface follows its client size, so a resize
// keeps what is already drawn where both sizes overlap.
#include "platform/gdi/surface.h"

#include <algorithm>
#include <cstring>

namespace zuvi::gdi {

void Surface::resize(int width, int height, uint32_t fill) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) {
        return;
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    const int keepWidth = std::min(width, width_);
    const int keepHeight = std::min(height, height_);
    // A window dragged to another size resizes its surface at every step:
    // while the pixels fit their buffer they stay in it, so a step moves the
    // rows instead of bringing in a new buffer and giving back the old one.
    // A new buffer has room to grow a little; one far larger than its pixels
    // is given back.
    if (count > pixels_.capacity() || count < pixels_.capacity() / 4) {
        std::vector<uint32_t> pixels;
        pixels.reserve(count + count / 4);
        pixels.resize(count, fill);
        for (int y = 0; y < keepHeight; ++y) {
            const uint32_t *from = pixels_.data() + static_cast<size_t>(y) * width_;
            std::copy(from, from + keepWidth, pixels.data() + static_cast<size_t>(y) * width);
        }
        pixels_ = std::move(pixels);
    } else {
        if (count > pixels_.size()) {
            pixels_.resize(count);
        }
        uint32_t *pixels = pixels_.data();
        auto moveRow = [&](int y) {
            uint32_t *to = pixels + static_cast<size_t>(y) * width;
            std::memmove(to, pixels + static_cast<size_t>(y) * width_,
                         static_cast<size_t>(keepWidth) * sizeof(uint32_t));
            std::fill(to + keepWidth, to + width, fill);
        };
        // Longer rows move from the last one up, shorter ones from the first
        // one down: no row is written over before it has moved.
        if (width > width_) {
            for (int y = keepHeight - 1; y >= 0; --y) {
                moveRow(y);
            }
        } else if (width < width_) {
            for (int y = 0; y < keepHeight; ++y) {
                moveRow(y);
            }
        }
        std::fill(pixels + static_cast<size_t>(keepHeight) * width, pixels + count, fill);
        pixels_.resize(count);
    }
    width_ = width;
    height_ = height;
}

uint32_t pixelOf(COLORREF colour) {
    return 0xFF000000u | (static_cast<uint32_t>(GetRValue(colour)) << 16) |
           (static_cast<uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour);
}

} // namespace zuvi::gdi
