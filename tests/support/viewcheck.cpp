/*
 * Works out by brute force what the waveform view's column cache should hold, and makes sounds
 * meant to expose a cache that is wrong. The reference reads samples one at a time, takes the
 * highest and lowest of each column and scales them to the rectangle. A test builds the real cache
 * for the same slot and rectangle, then compares the two column by column. The cache is a global,
 * so the comparison sees whatever was built last.
 */
#include "tests/support/viewcheck.h"

#include <algorithm>

#include "display/waveview.h"
#include "store/samples.h"
#include "store/slots.h"

Columns referenceColumns(HMMIO file, RECT rect, uint32_t byteCount, uint16_t channels,
                         uint16_t channel, uint16_t bits) {
    Columns out;
    int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    uint32_t frameSize = bits * channels / 8u;
    // Also keeps the divisions below from dividing by zero.
    if (w <= 0 || frameSize == 0 || byteCount / frameSize == 0)
        return out;
    uint32_t frames = byteCount / frameSize;
    // Whole frames only: 1000 frames on 300 columns give 3 each, and the last 100 frames are not
    // drawn.
    uint32_t perColumn = frames / static_cast<uint32_t>(w);
    int32_t c = rect.top + h / 2;
    int64_t s = bits == 8 ? 256 : 65536;
    for (int32_t x = 0; x < w; ++x) {
        // The extremes start the wrong way round so that the first sample replaces both.
        int32_t largest = -32768, smallest = 32767;
        if (perColumn == 0) {
            // With fewer frames than columns each frame repeats: 3 frames on 9 columns put frame 4
            // * 3 / 9 = 1 in column 4. The product is taken in 64 bits so that it cannot wrap.
            auto f = static_cast<uint32_t>(static_cast<uint64_t>(x) * frames / w);
            largest = smallest = readSample(file, TempDataOffset, f, channels, channel, bits);
        }
        for (uint32_t i = 0; i < perColumn; ++i) {
            int32_t v =
                readSample(file, TempDataOffset, x * perColumn + i, channels, channel, bits);
            largest = std::max(largest, v);
            smallest = std::min(smallest, v);
        }
        // For a height of 100 from top 0, c is 50 and a 16-bit 32767 gives 50 + 49 = 99, so
        // positive samples lie below the middle in rising y.
        out.maxY.push_back(c + static_cast<int32_t>(largest * int64_t{h} / s));
        out.minY.push_back(c + static_cast<int32_t>(smallest * int64_t{h} / s));
    }
    return out;
}

Columns referenceColumns(int slot, RECT rect) {
    const SoundSlot &s = slotStore.slots[slot];
    return referenceColumns(s.file, rect, s.dataLength, s.channels, 0, s.bitsPerSample);
}

int buildSlotColumns(int slot, RECT rect) {
    const SoundSlot &s = slotStore.slots[slot];
    return buildColumnCache(s.file, rect, TempDataOffset, 0, s.dataLength, s.channels, 0,
                            s.bitsPerSample);
}

// Widths must not be zero, since each divides the frame count. The same arguments give the same
// sound.
testwav::Bytes edgeSpikedSound(uint16_t channels, uint16_t bits, uint32_t frames, uint32_t seed,
                               const std::vector<int32_t> &widths) {
    std::vector<bool> atEdge(frames, false);
    for (int32_t w : widths) {
        uint32_t perColumn = frames / static_cast<uint32_t>(w);
        for (uint32_t x = 1; perColumn > 0 && x < static_cast<uint32_t>(w); ++x) {
            // Marks the last frame of one column and the first of the next: 1000 frames at width
            // 10 mark 99 and 100, then 199 and 200. A width above the frame count marks none.
            atEdge[x * perColumn - 1] = true;
            atEdge[x * perColumn] = true;
        }
    }
    testwav::Bytes out;
    out.reserve(static_cast<size_t>(frames) * channels * (bits / 8));
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (uint32_t f = 0; f < frames; ++f) {
        for (uint16_t c = 0; c < channels; ++c) {
            int32_t v = f % 2 == 0 ? 32767 : -32768;
            if (c == 0) {
                int32_t sign = (f / 99991) % 2 == 0 ? 1 : -1;
                // The quiet level strays from 6000 by -256 to 255, while a spike reaches from 6000
                // up to 31999, with the same sign.
                v = sign * 6000 + static_cast<int32_t>(next() % 512) - 256;
                bool runEdge = f % 256 == 0 || f % 256 == 255;
                // A random number is drawn only when the tests before it fail or call for one, so
                // reordering them changes the whole sound for a given seed.
                if (atEdge[f] || (runEdge && next() % 3 == 0) || next() % 4000 == 0)
                    v = sign * (6000 + static_cast<int32_t>(next() % 26000));
            }
            if (bits == 8) {
                // 8-bit samples are unsigned around 128: 32767 becomes 255, and -32768 becomes 0.
                out.push_back(static_cast<uint8_t>((v >> 8) + 128));
            } else {
                out.push_back(static_cast<uint8_t>(v & 0xff));
                out.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
            }
        }
    }
    return out;
}

::testing::AssertionResult cacheHolds(const Columns &want) {
    // A cache with more columns passes; a shorter one has to stop here, before the loop indexes
    // past its end.
    if (columnCache.maxY.size() < want.maxY.size())
        return ::testing::AssertionFailure() << "the cache has " << columnCache.maxY.size()
                                             << " columns, not " << want.maxY.size();
    for (size_t x = 0; x < want.maxY.size(); ++x) {
        if (columnCache.maxY[x] != want.maxY[x] || columnCache.minY[x] != want.minY[x])
            return ::testing::AssertionFailure()
                   << "column " << x << " of " << want.maxY.size() << " is " << columnCache.maxY[x]
                   << ".." << columnCache.minY[x] << ", not " << want.maxY[x] << ".."
                   << want.minY[x];
    }
    return ::testing::AssertionSuccess();
}
