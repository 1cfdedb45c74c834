// Sample and frame access to the temp files. A single sample is one seek and
// one transfer of one or two bytes inside the file layer's buffer, and
// nothing else; a run of frames is one seek and one transfer.
#include "store/samples.h"

#include <bit>

// 16-bit samples move between file and memory as they lie.
static_assert(std::endian::native == std::endian::little);

// The byte position of one sample. Worked out in 64 bits: in 32 bits the
// product wraps for sample data past 512 MiB, and a .WAV file can state up to
// 4 GiB.
static inline int64_t samplePosition(uint32_t dataOffset, uint32_t frame, uint16_t channels,
                                     uint16_t channel, uint16_t bitsPerSample) {
    uint64_t index = static_cast<uint64_t>(channels) * frame + channel;
    return static_cast<int64_t>(dataOffset + index * bitsPerSample / 8);
}

int16_t readSample(HMMIO file, uint32_t dataOffset, uint32_t frame, uint16_t channels,
                   uint16_t channel, uint16_t bitsPerSample) {
    // Callers ask only for samples inside the data and never look at a failed
    // seek or read; the bytes start out as silence so such a read gives 0.
    mmioSeek(file, samplePosition(dataOffset, frame, channels, channel, bitsPerSample), SEEK_SET);
    switch (bitsPerSample) {
    case 8: {
        unsigned char stored = storedSilence(8);
        mmioRead(file, reinterpret_cast<char *>(&stored), 1);
        return fromStored<8>(&stored);
    }
    case 16: {
        int16_t stored = 0;
        mmioRead(file, reinterpret_cast<char *>(&stored), 2);
        return stored;
    }
    default:
        return 0;
    }
}

int32_t writeSample(HMMIO file, uint32_t dataOffset, uint32_t frame, uint16_t channels,
                    uint16_t channel, uint16_t bitsPerSample, int16_t value) {
    if (mmioSeek(file, samplePosition(dataOffset, frame, channels, channel, bitsPerSample),
                 SEEK_SET) == -1)
        return -1;
    switch (bitsPerSample) {
    case 8: {
        unsigned char stored;
        toStored<8>(&stored, value);
        return mmioWrite(file, reinterpret_cast<const char *>(&stored), 1);
    }
    case 16: {
        // Stored whole: the file layer copies the two bytes with one 16-bit
        // move, and two separate byte stores ahead of it stall that load.
        // The file's little-endian order is the machine's.
        return mmioWrite(file, reinterpret_cast<const char *>(&value), 2);
    }
    default:
        return -1;
    }
}

int readBytes(HMMIO file, int64_t position, uint32_t length, unsigned char fill,
              unsigned char *bytes) {
    LONG got = -1;
    if (mmioSeek(file, position, SEEK_SET) != -1)
        got = mmioRead(file, reinterpret_cast<char *>(bytes), static_cast<LONG>(length));
    uint32_t kept = got > 0 ? static_cast<uint32_t>(got) : 0;
    if (kept == length)
        return 0;
    std::memset(bytes + kept, fill, length - kept);
    return -1;
}

int readFrames(HMMIO file, uint32_t dataOffset, uint32_t first, uint32_t count, uint32_t frameSize,
               unsigned char fill, unsigned char *bytes) {
    return readBytes(file, dataOffset + static_cast<int64_t>(first) * frameSize, count * frameSize,
                     fill, bytes);
}

int writeFrames(HMMIO file, uint32_t dataOffset, uint32_t first, uint32_t count, uint32_t frameSize,
                const unsigned char *bytes) {
    uint64_t length = static_cast<uint64_t>(count) * frameSize;
    if (mmioSeek(file, dataOffset + static_cast<int64_t>(first) * frameSize, SEEK_SET) == -1)
        return -1;
    return mmioWrite(file, reinterpret_cast<const char *>(bytes), static_cast<LONG>(length)) ==
                   static_cast<LONG>(length)
               ? 0
               : -1;
}
