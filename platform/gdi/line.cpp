#include "platform/gdi/line.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"

namespace zuvi::gdi {

namespace {

// Products of a step count and a delta reach 2^65 for lines across the
// whole coordinate range.
__extension__ typedef __int128 Wide;

// A line in walking terms: step i (0 <= i < count) sits at major coordinate
// major0 + majorStep * i, and its minor coordinate is minor0 plus
// minorDelta * i / count rounded to nearest, halves down. That is
// ceil((2 * minorDelta * i - count) / (2 * count)).
struct Walk {
    int64_t major0;
    int64_t majorStep; // +1 or -1
    int64_t minor0;
    int64_t minorDelta; // |minorDelta| <= count
    int64_t count;
};

struct Place {
    int64_t minor;
    // 2 * count * (minor - minor0) - (2 * minorDelta * i - count): how far the
    // chosen pixel lies past the ideal line, kept in [0, 2 * count).
    int64_t rest;
};

Place placeAt(const Walk &walk, int64_t i) {
    const Wide numerator = Wide(2) * walk.minorDelta * i - walk.count;
    const Wide denominator = Wide(2) * walk.count;
    Wide quotient = numerator / denominator;
    if (numerator > 0 && numerator % denominator != 0) {
        ++quotient; // division truncates; rounding up is wanted
    }
    return Place{walk.minor0 + static_cast<int64_t>(quotient),
                 static_cast<int64_t>(denominator * quotient - numerator)};
}

// The first i in [low, high) for which test holds, given that it holds on a
// suffix of the range; high when it holds nowhere.
template <typename Test> int64_t firstWhere(int64_t low, int64_t high, Test test) {
    while (low < high) {
        const int64_t middle = low + (high - low) / 2;
        if (test(middle)) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

// Steps whose major coordinate falls in [majorLow, majorHigh) and whose
// minor coordinate falls in [minorLow, minorHigh): one run, because both
// coordinates move monotonically along the walk.
struct Run {
    int64_t first;
    int64_t end;
};

Run visibleRun(const Walk &walk, int64_t majorLow, int64_t majorHigh, int64_t minorLow,
               int64_t minorHigh) {
    int64_t first = 0;
    int64_t end = walk.count;
    if (walk.majorStep > 0) {
        first = std::max(first, majorLow - walk.major0);
        end = std::min(end, majorHigh - walk.major0);
    } else {
        first = std::max(first, walk.major0 - majorHigh + 1);
        end = std::min(end, walk.major0 - majorLow + 1);
    }
    if (first >= end) {
        return Run{0, 0};
    }
    // Every step's minor coordinate lies between those of the two ends, so
    // a line whose ends are both within the minor range needs no search.
    const int64_t minor1 = walk.minor0 + walk.minorDelta;
    if (std::min(walk.minor0, minor1) >= minorLow && std::max(walk.minor0, minor1) < minorHigh) {
        return Run{first, end};
    }
    // A walk whose minor coordinate grows enters the range through minorLow
    // and leaves it through minorHigh; a falling one the other way round.
    const bool rising = walk.minorDelta >= 0;
    auto entered = [&](int64_t i) {
        const int64_t minor = placeAt(walk, i).minor;
        return rising ? minor >= minorLow : minor < minorHigh;
    };
    auto left = [&](int64_t i) {
        const int64_t minor = placeAt(walk, i).minor;
        return rising ? minor >= minorHigh : minor < minorLow;
    };
    first = firstWhere(first, end, entered);
    end = firstWhere(first, end, left);
    return Run{first, end};
}

} // namespace

void drawLine(Surface &surface, const RECT &visible, POINT from, POINT to, uint32_t pixel) {
    const int64_t dx = int64_t(to.x) - from.x;
    const int64_t dy = int64_t(to.y) - from.y;
    const bool alongX = std::llabs(dx) >= std::llabs(dy);
    const int64_t majorDelta = alongX ? dx : dy;
    if (majorDelta == 0) {
        return;
    }
    const Walk walk{alongX ? from.x : from.y, majorDelta > 0 ? 1 : -1, alongX ? from.y : from.x,
                    alongX ? dy : dx, std::llabs(majorDelta)};
    const Run run =
        alongX ? visibleRun(walk, visible.left, visible.right, visible.top, visible.bottom)
               : visibleRun(walk, visible.top, visible.bottom, visible.left, visible.right);
    if (run.first >= run.end) {
        return;
    }

    // Midpoint stepping from the first visible step: the rest drops by
    // 2 * minorDelta per step and the minor coordinate moves by one whenever
    // it leaves [0, 2 * count).
    // The first step sits on the line itself, halfway through its range.
    Place place = run.first == 0 ? Place{walk.minor0, walk.count} : placeAt(walk, run.first);
    int64_t major = walk.major0 + walk.majorStep * run.first;
    const int64_t twiceCount = 2 * walk.count;
    const int64_t twiceDelta = 2 * walk.minorDelta;
    uint32_t *pixels = surface.data();
    const int64_t width = surface.width();
    for (int64_t i = run.first; i < run.end; ++i) {
        const int64_t x = alongX ? major : place.minor;
        const int64_t y = alongX ? place.minor : major;
        pixels[y * width + x] = pixel;
        major += walk.majorStep;
        place.rest -= twiceDelta;
        if (place.rest < 0) {
            ++place.minor;
            place.rest += twiceCount;
        } else if (place.rest >= twiceCount) {
            --place.minor;
            place.rest -= twiceCount;
        }
    }
}

} // namespace zuvi::gdi

BOOL LineTo(HDC dc, int x, int y) {
    using namespace zuvi::gdi;
    Context *context = findContext(dc);
    if (context == nullptr) {
        return FALSE;
    }
    const POINT from = context->position;
    context->position = POINT{x, y};
    COLORREF colour;
    if (colourOf(context->pen, &colour)) {
        drawLine(*context->surface, visibleRect(*context), from, POINT{x, y}, pixelOf(colour));
    }
    return TRUE;
}
