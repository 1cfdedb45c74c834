// The scope strips as pixels: a strip as a dialog drew it, and strips drawn
// here the way the scope draws, to compare with.
#pragma once

#include <cstdint>

#include "user/testing.h"
#include "winuser.h"

namespace devicetest {

zuvi::user::testing::SurfaceCopy stripNow(HWND dialog, int id);
// Blanked, then the trace of channel number channel of count bytes.
zuvi::user::testing::SurfaceCopy expectedStrip(int width, int height, const char *bytes,
                                               uint32_t count, uint16_t channels, uint16_t channel,
                                               uint16_t bits);
zuvi::user::testing::SurfaceCopy blankStrip(int width, int height);
bool samePixels(const zuvi::user::testing::SurfaceCopy &a,
                const zuvi::user::testing::SurfaceCopy &b);

} // namespace devicetest
