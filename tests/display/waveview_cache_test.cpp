// The column cache built from real temp files: the edge cases of the view's
// arithmetic, and the block reader against the one-sample-per-read walk it
// replaces.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "display/waveview.h"
#include "store/samples.h"
#include "tests/support/storesession.h"
#include "tests/support/viewcheck.h"

namespace {

using testwav::Bytes;

// Sets every entry to a mark no build writes, so untouched entries show.
void markCache(int32_t mark) {
    std::fill(columnCache.maxY.begin(), columnCache.maxY.end(), mark);
    std::fill(columnCache.minY.begin(), columnCache.minY.end(), mark);
}

Bytes repeated(size_t count, uint8_t value) {
    return Bytes(count, value);
}

// 16-bit little-endian samples.
Bytes samples16(const std::vector<int16_t> &values) {
    Bytes out;
    for (int16_t v : values) {
        out.push_back(static_cast<uint8_t>(v & 0xff));
        out.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
    }
    return out;
}

class ColumnCacheTest : public StoreTest {};

TEST_F(ColumnCacheTest, SilenceLiesOnTheCentreRow) {
    struct Case {
        uint16_t bits;
        Bytes silence;
        RECT rect;
        int32_t centre;
    };
    const Case cases[] = {
        {8, repeated(4000, 128), {0, 0, 100, 200}, 100},
        {8, repeated(4000, 128), {0, 0, 100, 201}, 100},
        {16, repeated(8000, 0), {0, 0, 100, 151}, 75},
        {8, repeated(4000, 128), {0, 10, 100, 60}, 35}, // a rect that does not start at row 0
    };
    for (const Case &c : cases) {
        putSound(0, 1, 11025, c.bits, c.silence);
        buildSlotColumns(0, c.rect);
        for (int x = 0; x < c.rect.right; ++x) {
            ASSERT_EQ(columnCache.maxY[x], c.centre) << "bits " << c.bits << " column " << x;
            ASSERT_EQ(columnCache.minY[x], c.centre) << "bits " << c.bits << " column " << x;
        }
    }
}

TEST_F(ColumnCacheTest, TheFullRangeCoversTheHeightWithPositiveSamplesBelow) {
    // Two columns of one frame each: the lowest then the highest value.
    struct Case {
        uint16_t bits;
        Bytes frames;
        int32_t lowY, highY;
    };
    const Case cases[] = {
        {8, Bytes{0, 255}, 0, 199},
        {8, Bytes{128 - 64, 128 + 64}, 50, 150},
        {16, samples16({-32768, 32767}), 0, 199},
        {16, samples16({-16384, 16384}), 50, 150},
    };
    for (const Case &c : cases) {
        putSound(0, 1, 11025, c.bits, c.frames);
        buildSlotColumns(0, RECT{0, 0, 2, 200});
        EXPECT_EQ(columnCache.maxY[0], c.lowY) << c.bits;
        EXPECT_EQ(columnCache.minY[0], c.lowY) << c.bits;
        EXPECT_EQ(columnCache.maxY[1], c.highY) << c.bits;
        EXPECT_EQ(columnCache.minY[1], c.highY) << c.bits;
    }
}

TEST_F(ColumnCacheTest, EveryColumnTakesKFramesAndTheRestIsNotShown) {
    // W = 10 columns. Frame values rise, so column x's extremes are its
    // first and last frame; the extra frame is loud and must not show.
    const int w = 10;
    for (uint32_t k : {1u, 3u, 7u}) {
        for (uint32_t extra : {0u, 1u, static_cast<uint32_t>(w - 1)}) {
            Bytes frames;
            for (uint32_t f = 0; f < k * w; ++f)
                frames.push_back(static_cast<uint8_t>(f));
            for (uint32_t e = 0; e < extra; ++e)
                frames.push_back(255);
            putSound(0, 1, 11025, 8, frames);
            buildSlotColumns(0, RECT{0, 0, w, 256});
            for (int x = 0; x < w; ++x) {
                // H = 256, s = 256: y = 128 + value.
                EXPECT_EQ(columnCache.minY[x], 128 + static_cast<int>(x * k) - 128)
                    << "k " << k << " extra " << extra << " column " << x;
                EXPECT_EQ(columnCache.maxY[x], 128 + static_cast<int>(x * k + k - 1) - 128)
                    << "k " << k << " extra " << extra << " column " << x;
            }
        }
    }
}

TEST_F(ColumnCacheTest, AStereoSoundShowsItsFirstChannelOnly) {
    // Channel 0 silent, channel 1 at full scale.
    Bytes frames8, frames16;
    std::vector<int16_t> values;
    for (int f = 0; f < 300; ++f) {
        frames8.push_back(128);
        frames8.push_back(f % 2 ? 0 : 255);
        values.push_back(0);
        values.push_back(f % 2 ? -32768 : 32767);
    }
    frames16 = samples16(values);
    for (uint16_t bits : {uint16_t{8}, uint16_t{16}}) {
        putSound(0, 2, 11025, bits, bits == 8 ? frames8 : frames16);
        buildSlotColumns(0, RECT{0, 0, 30, 100});
        for (int x = 0; x < 30; ++x) {
            ASSERT_EQ(columnCache.maxY[x], 50) << bits;
            ASSERT_EQ(columnCache.minY[x], 50) << bits;
        }
    }
}

TEST_F(ColumnCacheTest, ShortSoundsAreSpreadOverTheWidth) {
    // Four frames over ten columns: column x shows frame x * 4 / 10.
    putSound(0, 1, 11025, 8, Bytes{128 - 100, 128 - 50, 128 + 50, 128 + 100});
    buildSlotColumns(0, RECT{0, 0, 10, 256});
    const int frameOf[10] = {0, 0, 0, 1, 1, 2, 2, 2, 3, 3};
    const int rowOfFrame[4] = {28, 78, 178, 228};
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(columnCache.maxY[x], rowOfFrame[frameOf[x]]) << x;
        EXPECT_EQ(columnCache.minY[x], rowOfFrame[frameOf[x]]) << x;
    }
}

TEST_F(ColumnCacheTest, NothingIsBuiltWithoutAWholeFrameOrWithoutWidth) {
    struct Case {
        const char *what;
        uint16_t channels, bits;
        uint32_t bytes;
        RECT rect;
    };
    const Case cases[] = {
        {"4-bit mono: frames of 0 bytes", 1, 4, 100, {0, 0, 50, 100}},
        {"no channels", 0, 16, 100, {0, 0, 50, 100}},
        {"half a 16-bit stereo frame", 2, 16, 3, {0, 0, 50, 100}},
        {"zero width", 1, 8, 100, {0, 0, 0, 100}},
        {"negative width", 1, 8, 100, {20, 0, 10, 100}},
    };
    putSound(0, 1, 11025, 8, repeated(100, 0));
    for (const Case &c : cases) {
        markCache(-7);
        buildColumnCache(slotStore.slots[0].file, c.rect, TempDataOffset, 0, c.bytes, c.channels, 0,
                         c.bits);
        for (size_t x = 0; x < columnCache.maxY.size(); ++x) {
            ASSERT_EQ(columnCache.maxY[x], -7) << c.what;
            ASSERT_EQ(columnCache.minY[x], -7) << c.what;
        }
    }
}

TEST_F(ColumnCacheTest, OtherDepthsDrawAFlatLineOnTheSixteenBitScale) {
    // 24-bit mono, loud bytes: readSample gives 0 for each, so every column
    // sits on the centre; 12-bit (frames of one byte) likewise.
    for (uint16_t bits : {uint16_t{24}, uint16_t{12}, uint16_t{32}}) {
        putSound(0, 1, 11025, bits, repeated(3000, 0x7f));
        buildSlotColumns(0, RECT{0, 0, 40, 99});
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(columnCache.maxY[x], 49) << bits;
            ASSERT_EQ(columnCache.minY[x], 49) << bits;
        }
    }
}

TEST_F(ColumnCacheTest, WideWindowsGrowTheCache) {
    const int w = 3000;
    Bytes frames;
    for (int f = 0; f < 2 * w; ++f)
        frames.push_back(static_cast<uint8_t>(f < w ? 0 : 255));
    putSound(0, 1, 11025, 8, frames);
    buildSlotColumns(0, RECT{0, 0, w, 256});
    ASSERT_GE(columnCache.maxY.size(), static_cast<size_t>(w));
    EXPECT_EQ(columnCache.maxY[0], 0);
    EXPECT_EQ(columnCache.maxY[w / 2 - 1], 0);
    EXPECT_EQ(columnCache.maxY[w / 2], 255);
    EXPECT_EQ(columnCache.maxY[w - 1], 255);
}

TEST_F(ColumnCacheTest, BlocksGiveTheSameColumnsAsOneReadPerSample) {
    // Lengths that put column ends and block ends at every kind of offset,
    // over the depths and channel counts a .WAV can bring, including a
    // trailing partial frame and a first channel past which data continues.
    struct Case {
        uint16_t channels, bits;
        uint32_t bytes;
        RECT rect;
    };
    const Case cases[] = {
        {1, 8, 65536 * 3 + 17, {0, 0, 997, 313}},
        {2, 8, 65536 * 2 + 1, {0, 0, 641, 200}},
        {1, 16, 65536 * 5 + 3, {0, 0, 1280, 719}},
        {2, 16, 65536 * 4 + 6, {0, 0, 333, 100}},
        {3, 16, 65536 * 2 + 5, {0, 0, 777, 401}},
        {6, 8, 65536 + 11, {0, 0, 1000, 50}},
        {1, 8, 1000, {0, 0, 999, 77}},  // one frame per column, one left over
        {2, 16, 400, {0, 0, 1000, 90}}, // spread
        // Frames as wide as a block, and wider: a file may declare 16 bits
        // in each of 65535 channels.
        {65535, 8, 65535 * 5 + 1, {0, 0, 2, 64}},
        {32768, 16, 65536 * 7 + 3, {0, 0, 3, 64}},
        {32769, 16, 65538 * 9 + 1, {0, 0, 4, 64}},
        {65535, 16, 131070 * 6, {0, 0, 3, 64}},
        {32769, 16, 65538 * 2 + 7, {0, 0, 7, 64}}, // spread
    };
    for (const Case &c : cases) {
        Bytes bytes = testwav::patternBytes(c.bytes, c.bytes ^ c.rect.right);
        putSound(0, c.channels, 11025, c.bits, bytes);
        Columns want =
            referenceColumns(slotStore.slots[0].file, c.rect, c.bytes, c.channels, 0, c.bits);
        markCache(-7);
        buildSlotColumns(0, c.rect);
        ASSERT_EQ(want.maxY.size(), static_cast<size_t>(c.rect.right));
        for (int x = 0; x < c.rect.right; ++x) {
            ASSERT_EQ(columnCache.maxY[x], want.maxY[x])
                << c.channels << "x" << c.bits << " bytes " << c.bytes << " column " << x;
            ASSERT_EQ(columnCache.minY[x], want.minY[x])
                << c.channels << "x" << c.bits << " bytes " << c.bytes << " column " << x;
            ASSERT_GE(columnCache.maxY[x], columnCache.minY[x]);
        }
    }
}

TEST_F(ColumnCacheTest, DataDeclaredLongerThanTheFileReadsAsSilence) {
    // The slot says 5000 bytes, the file holds 1000 loud ones: the columns
    // past the end sit on the centre, as readSample's silence would.
    putSound(0, 1, 11025, 8, repeated(1000, 255));
    slotStore.slots[0].dataLength = 5000;
    buildSlotColumns(0, RECT{0, 0, 50, 256});
    EXPECT_EQ(columnCache.maxY[0], 255);
    EXPECT_EQ(columnCache.maxY[9], 255);
    for (int x = 10; x < 50; ++x) {
        EXPECT_EQ(columnCache.maxY[x], 128) << x;
        EXPECT_EQ(columnCache.minY[x], 128) << x;
    }
}

} // namespace
