// One sample of one channel of one frame in a slot's temp file, converted
// between its stored form (8-bit offset by 128, 16-bit signed little-endian)
// and a signed 16-bit sample value.
#pragma once

#include <cstdint>

#include "mmio.h"

// Never fails; an unsupported depth yields 0 without reading.
int16_t readSample(HMMIO file, uint32_t dataOffset, uint32_t frame, uint16_t channels,
                   uint16_t channel, uint16_t bitsPerSample);
// Bytes written (1 or 2), or -1 for a failed seek, a failed write or an
// unsupported depth. 8-bit values are clamped to -128..127.
int32_t writeSample(HMMIO file, uint32_t dataOffset, uint32_t frame, uint16_t channels,
                    uint16_t channel, uint16_t bitsPerSample, int16_t value);
