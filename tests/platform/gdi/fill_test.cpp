// FillRect: edges, empty and inverted rectangles, clipping, the brush.
#include <gtest/gtest.h>

#include <climits>

#include "tests/platform/gdi/canvas.h"

namespace zuvi::gdi {
namespace {

using test::background;
using test::Canvas;
using test::Pixels;

// Fills rectangles on small canvases and compares the pixels that changed with a set worked out
// separately, by half-open loops or by hand. A canvas counts a pixel as painted when it differs
// from the background, so exact colours need their own checks. The same comparison covers null
// brushes, refused arguments and a surface resized after its context was made.
Pixels block(int left, int top, int right, int bottom) {
    Pixels pixels;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            pixels.emplace(x, y);
        }
    }
    return pixels;
}

// The cast checks nothing, so a pen can be passed where a brush belongs and FillRect itself has to
// refuse it.
HBRUSH brush(int object) {
    return static_cast<HBRUSH>(GetStockObject(object));
}

TEST(FillRect, FillsUpToButNotIncludingRightAndBottom) {
    struct Case {
        RECT clip;
        RECT rect;
        Pixels pixels;
    };
    // A 10 x 8 surface.
    const RECT whole{0, 0, 10, 8};
    // The expected block is the overlap of rectangle, clip and surface: clip -5,-5,4,20 with
    // rectangle -9,-9,20,2 leaves 0,0,4,2.
    const Case cases[] = {
        {whole, {2, 3, 5, 4}, block(2, 3, 5, 4)},
        {whole, {0, 0, 10, 8}, block(0, 0, 10, 8)},
        {whole, {3, 3, 4, 4}, {{3, 3}}},
        // empty and inverted
        {whole, {3, 3, 3, 6}, {}},
        {whole, {3, 3, 6, 3}, {}},
        {whole, {6, 3, 3, 6}, {}},
        {whole, {3, 6, 6, 3}, {}},
        // past every edge of the surface
        {whole, {-4, -4, 3, 2}, block(0, 0, 3, 2)},
        {whole, {8, 6, 30, 30}, block(8, 6, 10, 8)},
        {whole, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, block(0, 0, 10, 8)},
        {whole, {10, 0, 12, 8}, {}},
        {whole, {0, 8, 10, 9}, {}},
        // and of a clip rectangle
        {{2, 1, 7, 6}, {0, 0, 10, 8}, block(2, 1, 7, 6)},
        {{2, 1, 7, 6}, {4, 3, 9, 9}, block(4, 3, 7, 6)},
        {{2, 1, 7, 6}, {0, 0, 2, 8}, {}},
        {{2, 1, 7, 6}, {7, 0, 9, 8}, {}},
        {{-5, -5, 4, 20}, {-9, -9, 20, 2}, block(0, 0, 4, 2)},
        {{5, 5, 2, 2}, {0, 0, 10, 8}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "clip " << c.clip.left << "," << c.clip.top << "," << c.clip.right << ","
                     << c.clip.bottom << " rect " << c.rect.left << "," << c.rect.top << ","
                     << c.rect.right << "," << c.rect.bottom);
        Canvas canvas(10, 8, c.clip);
        // Success is expected even when the rectangle is empty or wholly clipped away.
        EXPECT_NE(FillRect(canvas.dc, &c.rect, brush(GRAY_BRUSH)), 0);
        EXPECT_EQ(canvas.painted(), c.pixels);
        for (const auto &[x, y] : c.pixels) {
            EXPECT_EQ(canvas.surface.pixel(x, y), 0xFF808080u);
        }
    }
}

TEST(FillRect, PaintsInTheBrushGivenAndLeavesTheSelectedOne) {
    Canvas canvas(4, 1);
    // With black selected, a fill that used the context's own brush would leave 0xFF000000 instead
    // of light gray.
    SelectObject(canvas.dc, GetStockObject(BLACK_BRUSH));
    const RECT rect{1, 0, 3, 1};
    FillRect(canvas.dc, &rect, brush(LTGRAY_BRUSH));
    EXPECT_EQ(canvas.surface.pixel(1, 0), 0xFFC0C0C0u);
    EXPECT_EQ(canvas.surface.pixel(2, 0), 0xFFC0C0C0u);
    // SelectObject returns what it replaces, which shows that black was still selected after the
    // fill.
    EXPECT_EQ(SelectObject(canvas.dc, GetStockObject(WHITE_BRUSH)), GetStockObject(BLACK_BRUSH));
}

TEST(FillRect, TheNullBrushPaintsNothingAndOtherObjectsAreRefused) {
    Canvas canvas(4, 4);
    const RECT rect{0, 0, 4, 4};
    EXPECT_NE(FillRect(canvas.dc, &rect, brush(NULL_BRUSH)), 0);
    EXPECT_EQ(FillRect(canvas.dc, &rect, brush(WHITE_PEN)), 0);
    EXPECT_EQ(FillRect(canvas.dc, &rect, nullptr), 0);
    EXPECT_EQ(FillRect(canvas.dc, nullptr, brush(BLACK_BRUSH)), 0);
    EXPECT_EQ(canvas.painted(), Pixels{});
}

TEST(FillRect, FollowsASurfaceResizedUnderTheContext) {
    Canvas canvas(4, 4);
    canvas.surface.resize(2, 3, background);
    const RECT rect{0, 0, 4, 4};
    FillRect(canvas.dc, &rect, brush(BLACK_BRUSH));
    EXPECT_EQ(canvas.painted(), block(0, 0, 2, 3));
    // The six black pixels kept by this resize lie inside the 4 x 4 block expected next.
    canvas.surface.resize(6, 6, background);
    FillRect(canvas.dc, &rect, brush(BLACK_BRUSH));
    // The clip rectangle still bounds the fill.
    EXPECT_EQ(canvas.painted(), block(0, 0, 4, 4));
}

} // namespace
} // namespace zuvi::gdi
