// The scope strips as pixels: a strip as a dialog drew it, and strips drawn
// here the way the scope draws, to compare with.
#pragma once

#include <cstdint>
#include <vector>

#include "winuser.h"
#include "platform/user/testing.h"

namespace devicetest {

zuvi::user::testing::SurfaceCopy stripNow(HWND dialog, int id);
// Blanked, then the trace of channel number channel of count bytes.
zuvi::user::testing::SurfaceCopy expectedStrip(int width, int height, const char *bytes,
                                               uint32_t count, uint16_t channels, uint16_t channel,
                                               uint16_t bits);
zuvi::user::testing::SurfaceCopy blankStrip(int width, int height);
// count bytes of a window, then the bytes the TransferBuffer holds after it
// in the ring of blocks from byte `end` on (what a one-channel sound's lower
// strip reads past the window).
std::vector<char> windowAndFollowing(const uint8_t *window, uint32_t count, uint32_t end);
bool samePixels(const zuvi::user::testing::SurfaceCopy &a,
                const zuvi::user::testing::SurfaceCopy &b);

} // namespace devicetest
