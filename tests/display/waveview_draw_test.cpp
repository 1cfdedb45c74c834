// The trace drawn from the cache into a real drawing surface: where the
// pixels land for the sounds the view must get right.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/waveview.h"
#include "platform/gdi/surface.h"
#include "tests/support/storesession.h"

namespace {

using testwav::Bytes;

constexpr uint32_t White = 0xFFFFFFFF;
constexpr uint32_t Black = 0xFF000000;

class TraceTest : public StoreTest {
  protected:
    // Builds for a w x h client area from slot 0 and draws all its columns.
    void show(int w, int h) {
        surface = zuvi::gdi::Surface{};
        surface.resize(w, h, White);
        const SoundSlot &s = slotStore.slots[0];
        buildColumnCache(s.file, RECT{0, 0, w, h}, TempDataOffset, 0, s.dataLength, s.channels, 0,
                         s.bitsPerSample);
        HDC dc = zuvi::gdi::createDC(surface, RECT{0, 0, w, h});
        drawColumnCache(dc, 0, w);
        zuvi::gdi::deleteDC(dc);
    }
    bool black(int x, int y) const { return surface.pixel(x, y) == Black; }
    // Rows of column x that are black, top to bottom.
    std::vector<int> blackRows(int x) const {
        std::vector<int> rows;
        for (int y = 0; y < surface.height(); ++y) {
            if (black(x, y))
                rows.push_back(y);
        }
        return rows;
    }
    int blackCount() const {
        int n = 0;
        for (int y = 0; y < surface.height(); ++y)
            for (int x = 0; x < surface.width(); ++x)
                n += black(x, y);
        return n;
    }

    zuvi::gdi::Surface surface;
};

TEST_F(TraceTest, SilenceIsOneLineAlongTheCentreRow) {
    struct Case {
        int w, h;
        uint16_t bits;
    };
    for (const Case &c : {Case{200, 100, 8}, Case{200, 101, 16}, Case{1500, 80, 8}}) {
        putSound(0, 1, 11025, c.bits,
                 Bytes(static_cast<size_t>(c.w) * 3 * c.bits / 8, c.bits == 8 ? 128 : 0));
        show(c.w, c.h);
        // The line primitive leaves out its end point, so the last column's
        // point is the one pixel of the trace that stays white.
        for (int x = 0; x + 1 < c.w; ++x)
            ASSERT_EQ(blackRows(x), std::vector<int>{c.h / 2}) << c.w << "x" << c.h << " at " << x;
        EXPECT_EQ(blackCount(), c.w - 1);
    }
}

TEST_F(TraceTest, PositiveHalfWavesLieBelowTheCentreAndNegativeOnesAbove) {
    // 100 columns of 4 frames: first half a positive half-wave, then a
    // negative one.
    Bytes frames;
    for (int f = 0; f < 400; ++f)
        frames.push_back(static_cast<uint8_t>(f < 200 ? 128 + 100 : 128 - 100));
    putSound(0, 1, 11025, 8, frames);
    show(100, 256);
    for (int x = 1; x < 49; ++x)
        EXPECT_EQ(blackRows(x), std::vector<int>{128 + 100}) << x;
    for (int x = 51; x < 99; ++x)
        EXPECT_EQ(blackRows(x), std::vector<int>{128 - 100}) << x;
    // Nothing above the centre on the left, nothing below it on the right.
    for (int x = 0; x < 49; ++x)
        for (int y = 0; y < 128; ++y)
            ASSERT_FALSE(black(x, y)) << x << "," << y;
}

TEST_F(TraceTest, AColumnIsAStrokeFromItsLargestToItsSmallestSampleJoinedToTheNext) {
    // Every column holds one low and one high frame: each column is a
    // vertical stroke, and the trace joins minY of one column to maxY of the
    // next, so every pixel between the two rows is black in every column
    // but the last.
    Bytes frames;
    for (int x = 0; x < 50; ++x) {
        frames.push_back(128 + 60);
        frames.push_back(128 - 60);
    }
    putSound(0, 1, 11025, 8, frames);
    show(50, 256);
    std::vector<int> stroke;
    for (int y = 128 - 60; y <= 128 + 60; ++y)
        stroke.push_back(y);
    for (int x = 0; x + 1 < 50; ++x)
        ASSERT_EQ(blackRows(x), stroke) << x;
    // The last column: its stroke from maxY up to (not including) minY.
    std::vector<int> last(stroke.begin() + 1, stroke.end());
    EXPECT_EQ(blackRows(49), last);
}

TEST_F(TraceTest, DrawingPastTheCacheDrawsNothingThere) {
    putSound(0, 1, 11025, 8, Bytes(6000, 128));
    show(100, 50);
    const size_t columns = columnCache.maxY.size();
    zuvi::gdi::Surface wide;
    wide.resize(static_cast<int>(columns) + 50, 50, White);
    HDC dc = zuvi::gdi::createDC(wide, RECT{0, 0, wide.width(), 50});
    drawColumnCache(dc, static_cast<int>(columns), wide.width());
    drawColumnCache(dc, -1, 10);
    zuvi::gdi::deleteDC(dc);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < wide.width(); ++x)
            ASSERT_EQ(wide.pixel(x, y), White) << x << "," << y;
}

} // namespace
