// Lines: the pixels of every octant, the halfway rule, the end point left
// out, direction, the pen, and clipping to the surface and the clip
// rectangle, also for lines that run far outside.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>

#include "tests/platform/gdi/canvas.h"

namespace zuvi::gdi {
namespace {

using test::Canvas;
using test::Pixels;

__extension__ typedef __int128 Wide;

// The minor coordinate nearest the ideal line at step i, halves to the
// smaller one, found by comparing candidates with exact distances.
int64_t nearestMinor(int64_t minor0, int64_t delta, int64_t count, int64_t i) {
    const long double ideal = minor0 + static_cast<long double>(delta) * i / count;
    const int64_t guess = std::llround(ideal);
    int64_t best = 0;
    Wide bestDistance = -1;
    for (int64_t candidate = guess - 1; candidate <= guess + 1; ++candidate) {
        Wide distance = Wide(2) * count * (candidate - minor0) - Wide(2) * delta * i;
        distance = distance < 0 ? -distance : distance;
        if (bestDistance < 0 || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

// What a line should leave inside visible: one pixel per major coordinate,
// visited only where the visible rectangle is, so far lines cost little.
Pixels expectedLine(POINT from, POINT to, RECT visible) {
    const int64_t dx = int64_t(to.x) - from.x;
    const int64_t dy = int64_t(to.y) - from.y;
    const bool alongX = std::llabs(dx) >= std::llabs(dy);
    const int64_t count = std::llabs(alongX ? dx : dy);
    const int64_t step = (alongX ? dx : dy) > 0 ? 1 : -1;
    const int64_t major0 = alongX ? from.x : from.y;
    const int64_t minor0 = alongX ? from.y : from.x;
    const int64_t delta = alongX ? dy : dx;
    const int64_t majorLow = alongX ? visible.left : visible.top;
    const int64_t majorHigh = alongX ? visible.right : visible.bottom;
    const int64_t minorLow = alongX ? visible.top : visible.left;
    const int64_t minorHigh = alongX ? visible.bottom : visible.right;
    Pixels pixels;
    for (int64_t major = majorLow; major < majorHigh; ++major) {
        const int64_t i = (major - major0) * step;
        if (i < 0 || i >= count) {
            continue;
        }
        const int64_t minor = nearestMinor(minor0, delta, count, i);
        if (minor >= minorLow && minor < minorHigh) {
            pixels.emplace(alongX ? major : minor, alongX ? minor : major);
        }
    }
    return pixels;
}

Pixels draw(Canvas &canvas, POINT from, POINT to) {
    canvas.clear();
    MoveToEx(canvas.dc, from.x, from.y, nullptr);
    EXPECT_TRUE(LineTo(canvas.dc, to.x, to.y));
    return canvas.painted();
}

struct LineCase {
    POINT to;
    Pixels pixels;
};

TEST(LineTo, PaintsEveryOctantWithoutItsEndPoint) {
    const LineCase cases[] = {
        // along the axes
        {{15, 10}, {{10, 10}, {11, 10}, {12, 10}, {13, 10}, {14, 10}}},
        {{5, 10}, {{10, 10}, {9, 10}, {8, 10}, {7, 10}, {6, 10}}},
        {{10, 13}, {{10, 10}, {10, 11}, {10, 12}}},
        {{10, 7}, {{10, 10}, {10, 9}, {10, 8}}},
        // diagonals
        {{13, 13}, {{10, 10}, {11, 11}, {12, 12}}},
        {{13, 7}, {{10, 10}, {11, 9}, {12, 8}}},
        {{7, 13}, {{10, 10}, {9, 11}, {8, 12}}},
        {{7, 7}, {{10, 10}, {9, 9}, {8, 8}}},
        // the eight octants, slope 2/5
        {{15, 12}, {{10, 10}, {11, 10}, {12, 11}, {13, 11}, {14, 12}}},
        {{15, 8}, {{10, 10}, {11, 10}, {12, 9}, {13, 9}, {14, 8}}},
        {{5, 12}, {{10, 10}, {9, 10}, {8, 11}, {7, 11}, {6, 12}}},
        {{5, 8}, {{10, 10}, {9, 10}, {8, 9}, {7, 9}, {6, 8}}},
        {{12, 15}, {{10, 10}, {10, 11}, {11, 12}, {11, 13}, {12, 14}}},
        {{8, 15}, {{10, 10}, {10, 11}, {9, 12}, {9, 13}, {8, 14}}},
        {{12, 5}, {{10, 10}, {10, 9}, {11, 8}, {11, 7}, {12, 6}}},
        {{8, 5}, {{10, 10}, {10, 9}, {9, 8}, {9, 7}, {8, 6}}},
        // halfway between two pixels the smaller coordinate wins
        {{14, 12}, {{10, 10}, {11, 10}, {12, 11}, {13, 11}}},
        {{14, 8}, {{10, 10}, {11, 9}, {12, 9}, {13, 8}}},
        {{6, 12}, {{10, 10}, {9, 10}, {8, 11}, {7, 11}}},
        {{12, 14}, {{10, 10}, {10, 11}, {11, 12}, {11, 13}}},
        {{8, 14}, {{10, 10}, {9, 11}, {9, 12}, {8, 13}}},
        {{12, 11}, {{10, 10}, {11, 10}}},
        // one step
        {{11, 10}, {{10, 10}}},
        {{9, 9}, {{10, 10}}},
        {{10, 11}, {{10, 10}}},
    };
    Canvas canvas(21, 21);
    for (const LineCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "to " << c.to.x << "," << c.to.y);
        EXPECT_EQ(draw(canvas, {10, 10}, c.to), c.pixels);
        POINT position;
        MoveToEx(canvas.dc, 0, 0, &position);
        EXPECT_EQ(position.x, c.to.x);
        EXPECT_EQ(position.y, c.to.y);
    }
}

TEST(LineTo, ZeroLengthDrawsNothing) {
    Canvas canvas(8, 8);
    EXPECT_EQ(draw(canvas, {3, 4}, {3, 4}), Pixels{});
    EXPECT_EQ(draw(canvas, {0, 0}, {0, 0}), Pixels{});
}

TEST(LineTo, DrawsInTheSelectedPen) {
    Canvas canvas(6, 2);
    SelectObject(canvas.dc, GetStockObject(WHITE_PEN));
    EXPECT_EQ(draw(canvas, {0, 0}, {3, 0}), (Pixels{{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(canvas.surface.pixel(1, 0), 0xFFFFFFFFu);
    SelectObject(canvas.dc, GetStockObject(BLACK_PEN));
    draw(canvas, {0, 1}, {2, 1});
    EXPECT_EQ(canvas.surface.pixel(1, 1), 0xFF000000u);
}

TEST(LineTo, TheNullPenDrawsNothingButMoves) {
    Canvas canvas(8, 8);
    SelectObject(canvas.dc, GetStockObject(NULL_PEN));
    EXPECT_EQ(draw(canvas, {1, 1}, {6, 5}), Pixels{});
    SelectObject(canvas.dc, GetStockObject(BLACK_PEN));
    EXPECT_TRUE(LineTo(canvas.dc, 6, 7));
    EXPECT_EQ(canvas.painted(), (Pixels{{6, 5}, {6, 6}}));
}

// Every pair of end points in a small grid: the pixels match the rule, and
// drawn backwards the line differs only in the end point it leaves out.
TEST(LineTo, FollowsTheNearestPixelRuleInBothDirections) {
    constexpr int size = 9;
    Canvas canvas(size, size);
    const RECT all{0, 0, size, size};
    for (int a = 0; a < size * size; ++a) {
        for (int b = 0; b < size * size; ++b) {
            const POINT from{a % size, a / size};
            const POINT to{b % size, b / size};
            SCOPED_TRACE(testing::Message()
                         << from.x << "," << from.y << " to " << to.x << "," << to.y);
            Pixels forward = draw(canvas, from, to);
            ASSERT_EQ(forward, expectedLine(from, to, all));
            Pixels backward = draw(canvas, to, from);
            forward.erase({from.x, from.y});
            backward.erase({to.x, to.y});
            ASSERT_EQ(forward, backward);
        }
    }
}

struct ClipCase {
    POINT from, to;
    Pixels pixels;
};

TEST(LineTo, IsClippedAtEveryEdgeOfTheClipRectangle) {
    // The clip lies inside a 10 x 8 surface: columns 2 to 6, rows 1 to 5.
    const ClipCase cases[] = {
        {{0, 3}, {10, 3}, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
        {{9, 3}, {-1, 3}, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
        {{4, -5}, {4, 20}, {{4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}}},
        {{4, 20}, {4, -5}, {{4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}}},
        {{0, 0}, {8, 8}, {{2, 2}, {3, 3}, {4, 4}, {5, 5}}},
        {{8, 0}, {0, 8}, {{6, 2}, {5, 3}, {4, 4}, {3, 5}}},
        // ending on the right or bottom edge: the edge is outside anyway
        {{2, 1}, {7, 1}, {{2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}},
        {{6, 1}, {6, 6}, {{6, 1}, {6, 2}, {6, 3}, {6, 4}, {6, 5}}},
        // on the edges just outside
        {{7, 0}, {7, 8}, {}},
        {{1, 0}, {1, 8}, {}},
        {{0, 0}, {10, 0}, {}},
        {{0, 6}, {10, 6}, {}},
        // starting inside, leaving through each side
        {{4, 3}, {4, -9}, {{4, 3}, {4, 2}, {4, 1}}},
        {{4, 3}, {20, 3}, {{4, 3}, {5, 3}, {6, 3}}},
        {{4, 3}, {-30, 3}, {{4, 3}, {3, 3}, {2, 3}}},
        {{4, 3}, {4, 30}, {{4, 3}, {4, 4}, {4, 5}}},
        // a shallow line entering through the left edge and leaving at the top
        {{-2, 6}, {10, 0}, {{2, 4}, {3, 3}, {4, 3}, {5, 2}, {6, 2}}},
    };
    Canvas canvas(10, 8, RECT{2, 1, 7, 6});
    for (const ClipCase &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y);
        EXPECT_EQ(draw(canvas, c.from, c.to), c.pixels);
        EXPECT_EQ(c.pixels, expectedLine(c.from, c.to, RECT{2, 1, 7, 6}));
    }
}

// Lines drawn at random across and around the surface, under clip
// rectangles that lie inside, overlap every edge, cover everything, or
// are empty or inverted.
TEST(LineTo, PaintsExactlyTheVisiblePixelsOfTheWholeLine) {
    constexpr int width = 20;
    constexpr int height = 15;
    const RECT clips[] = {
        {0, 0, width, height}, {3, 2, 17, 11}, {-10, -10, 40, 40}, {-5, 4, 8, 30},
        {12, -3, 25, 6},       {5, 5, 5, 9},   {9, 9, 3, 3},
    };
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> coordinate(-25, 45);
    for (const RECT &clip : clips) {
        Canvas canvas(width, height, clip);
        const RECT visible{std::max<LONG>(clip.left, 0), std::max<LONG>(clip.top, 0),
                           std::min<LONG>(clip.right, width), std::min<LONG>(clip.bottom, height)};
        for (int n = 0; n < 3000; ++n) {
            const POINT from{coordinate(random), coordinate(random)};
            const POINT to{coordinate(random), coordinate(random)};
            SCOPED_TRACE(testing::Message() << "clip " << clip.left << "," << clip.top << ","
                                            << clip.right << "," << clip.bottom << ": " << from.x
                                            << "," << from.y << " to " << to.x << "," << to.y);
            ASSERT_EQ(draw(canvas, from, to), expectedLine(from, to, visible));
        }
    }
}

// Far coordinates must cost only the visible part; a walk over every step
// of these lines would not finish.
TEST(LineTo, LinesFromFarOutsideCostOnlyTheirVisiblePart) {
    const ClipCase cases[] = {
        // halfway along, at x = 0, the line is exactly between rows 3 and 4
        {{-1000000, 3},
         {1000000, 4},
         {{0, 3},
          {1, 4},
          {2, 4},
          {3, 4},
          {4, 4},
          {5, 4},
          {6, 4},
          {7, 4},
          {8, 4},
          {9, 4},
          {10, 4},
          {11, 4}}},
        {{1000000, 4},
         {-1000000, 3},
         {{0, 3},
          {1, 4},
          {2, 4},
          {3, 4},
          {4, 4},
          {5, 4},
          {6, 4},
          {7, 4},
          {8, 4},
          {9, 4},
          {10, 4},
          {11, 4}}},
        {{5, -1000000},
         {5, 1000000},
         {{5, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 6}, {5, 7}}},
        {{INT_MIN, INT_MIN},
         {INT_MAX, INT_MAX},
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}},
        {{INT_MAX, 2}, {INT_MIN, 2}, {}},
        {{-1000000, -1000000}, {-999990, 3}, {}},
        {{INT_MIN, 5}, {INT_MIN + 1, INT_MAX}, {}},
    };
    constexpr int width = 12;
    constexpr int height = 8;
    Canvas canvas(width, height);
    for (const ClipCase &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y);
        const Pixels painted = draw(canvas, c.from, c.to);
        EXPECT_EQ(painted, expectedLine(c.from, c.to, RECT{0, 0, width, height}));
        if (!c.pixels.empty()) {
            EXPECT_EQ(painted, c.pixels);
        }
    }
}

} // namespace
} // namespace zuvi::gdi
