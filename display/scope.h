// The live scope strips of the device dialogs: a sample fetched straight from
// the bytes the device is handling, a strip drawn from a window of them, and
// a strip blanked to its centre line.
#pragma once

#include <cstdint>

#include "gdi.h"

// One sample of a window of interleaved PCM bytes: an 8-bit byte minus 128,
// or a little-endian 16-bit value; 0 for any other depth. A channel at or
// past channels reaches into the following frame.
int16_t readBufferSample(const char *bytes, uint32_t frame, uint16_t channels, uint16_t channel,
                         uint16_t bits);

// Draws byteCount bytes of frames, from frame firstFrame on, channel number
// channel, over rect of dc with the pen that is selected. byteCount holds at
// least one whole frame, channels is 1 or 2 and bits 8 or 16; anything else
// draws nothing.
void drawScopeStrip(HDC dc, const RECT *rect, const char *bytes, uint32_t firstFrame,
                    uint32_t byteCount, uint16_t channels, uint16_t channel, uint16_t bits);

// Black over rect and the white centre line; the white pen stays selected,
// so the trace drawn next is white on black.
void blankScopeStrip(HDC dc, const RECT *rect);
