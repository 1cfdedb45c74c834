/*
 * Gives the device tests scope strips as pixel copies: one taken from an open dialog's control,
 * others painted off screen with the scope's own drawing functions. The comparison is exact, so
 * both sides need the same size and bytes. Bytes past a window come from the shared
 * TransferBuffer, so they must be gathered before it changes.
 */
#include "tests/devices/strips.h"

#include <gtest/gtest.h>

#include "devices/playback.h"
#include "display/scope.h"
#include "platform/gdi/surface.h"
#include "store/slots.h"

namespace devicetest {

namespace user = zuvi::user::testing;

user::SurfaceCopy stripNow(HWND dialog, int id) {
    user::SurfaceCopy copy;
    EXPECT_TRUE(user::copySurface(GetDlgItem(dialog, id), copy));
    return copy;
}

// A surface of the strip's size, drawn by draw on a device context of it.
template <typename Draw> user::SurfaceCopy drawnStrip(int width, int height, Draw draw) {
    zuvi::gdi::Surface surface;
    // A pixel that draw leaves untouched keeps this fill and so shows up in a comparison.
    surface.resize(width, height, 0xFF777777);
    HDC dc = zuvi::gdi::createDC(surface, RECT{0, 0, width, height});
    RECT rect{0, 0, width, height};
    draw(dc, &rect);
    zuvi::gdi::deleteDC(dc);
    user::SurfaceCopy copy{width, height, {}};
    copy.pixels.assign(surface.data(), surface.data() + width * height);
    return copy;
}

user::SurfaceCopy expectedStrip(int width, int height, const char *bytes, uint32_t count,
                                uint16_t channels, uint16_t channel, uint16_t bits) {
    return drawnStrip(width, height, [&](HDC dc, RECT *rect) {
        blankScopeStrip(dc, rect);
        drawScopeStrip(dc, rect, bytes, 0, count, channels, channel, bits);
    });
}

user::SurfaceCopy blankStrip(int width, int height) {
    return drawnStrip(width, height, [](HDC dc, RECT *rect) { blankScopeStrip(dc, rect); });
}

std::vector<char> windowAndFollowing(const uint8_t *window, uint32_t count, uint32_t end) {
    std::vector<char> out(window, window + count);
    // The index wraps: with end at TransferBufferSize - 1, the first byte added is the buffer's
    // last and the next is byte 0.
    for (uint32_t i = 0; i < ScopeWindowSlack; ++i)
        out.push_back(TransferBuffer[(end + i) % TransferBufferSize]);
    return out;
}

bool samePixels(const user::SurfaceCopy &a, const user::SurfaceCopy &b) {
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

} // namespace devicetest
