// One sample of one channel of one frame in a slot's temp file, converted
// between its stored form (8-bit offset by 128, 16-bit signed little-endian)
// and a signed 16-bit sample value; and runs of whole frames in their stored
// form, for code that converts the samples itself.
#pragma once

#include <cstdint>
#include <cstring>

#include "mmio.h"

// Never fails; an unsupported depth yields 0 without reading.
int16_t readSample(HMMIO file, uint32_t dataOffset, uint32_t frame, uint16_t channels,
                   uint16_t channel, uint16_t bitsPerSample);
// Bytes written (1 or 2), or -1 for a failed seek, a failed write or an
// unsupported depth. 8-bit values are clamped to -128..127.
int32_t writeSample(HMMIO file, uint32_t dataOffset, uint32_t frame, uint16_t channels,
                    uint16_t channel, uint16_t bitsPerSample, int16_t value);

// length bytes from position into bytes; bytes the file does not give
// (past its end, or after a failed read) come out as fill. 0 when every byte
// came from the file, -1 otherwise.
int readBytes(HMMIO file, int64_t position, uint32_t length, unsigned char fill,
              unsigned char *bytes);
// count frames of frameSize bytes from frame first into bytes, as stored,
// as readBytes reads them: 0, or -1 when some came out as fill.
int readFrames(HMMIO file, uint32_t dataOffset, uint32_t first, uint32_t count, uint32_t frameSize,
               unsigned char fill, unsigned char *bytes);
// Writes count frames of frameSize bytes from bytes at frame first: 0, or -1
// for a failed seek or write.
int writeFrames(HMMIO file, uint32_t dataOffset, uint32_t first, uint32_t count, uint32_t frameSize,
                const unsigned char *bytes);

// The stored forms (Bits 8 or 16), the same conversions as readSample and
// writeSample make.
template <uint16_t Bits> inline int16_t fromStored(const unsigned char *at) {
    if constexpr (Bits == 8) {
        return static_cast<int16_t>(*at - 128);
    } else {
        static_assert(Bits == 16);
        int16_t value;
        std::memcpy(&value, at, 2); // little-endian, as the machine
        return value;
    }
}

template <uint16_t Bits> inline void toStored(unsigned char *at, int16_t value) {
    if constexpr (Bits == 8) {
        int32_t clamped = value > 127 ? 127 : (value < -128 ? -128 : value);
        *at = static_cast<unsigned char>(clamped + 128);
    } else {
        static_assert(Bits == 16);
        std::memcpy(at, &value, 2);
    }
}

// What a sample of silence is stored as.
inline unsigned char storedSilence(uint16_t bitsPerSample) {
    return bitsPerSample == 8 ? 128 : 0;
}
