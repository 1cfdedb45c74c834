// The waveform view's columns by their definition, for checking the column
// cache: every column from its frames, one readSample each.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "gdi.h"
#include "mmio.h"
#include "tests/support/testwav.h"

struct Columns {
    std::vector<int32_t> maxY, minY;
};

// The columns for rect of byteCount bytes of frames from byte 48 of file,
// with the mends the view makes: a short sound is spread over the width, a
// depth without a scale of its own uses the 16-bit one, a sound without a
// whole frame has no columns.
Columns referenceColumns(HMMIO file, RECT rect, uint32_t byteCount, uint16_t channels,
                         uint16_t channel, uint16_t bits);
// The same for the slot's whole sound, channel 0, as a paint asks for it.
Columns referenceColumns(int slot, RECT rect);

// Builds the cache for the slot's whole sound, as a paint does; what
// buildColumnCache gave.
int buildSlotColumns(int slot, RECT rect);

// A sound whose columns are decided at their edges: channel 0 near a level,
// with spikes of unlike heights on both sides of every column edge of the
// given widths, beside many places a run of a summary may end (every 256th
// frame), and a few more anywhere; the level and the spikes above zero in
// one stretch of about 100000 frames and below it in the next, so that
// extremes that start out at zero show; the other channels at full scale,
// so that a sample taken from another channel shows. 8 or 16 bits.
testwav::Bytes edgeSpikedSound(uint16_t channels, uint16_t bits, uint32_t frames, uint32_t seed,
                               const std::vector<int32_t> &widths);

// Whether the cache's first columns are want's, naming the first column
// that differs.
::testing::AssertionResult cacheHolds(const Columns &want);
