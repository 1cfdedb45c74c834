// Surfaces keep what was drawn across a resize, and colours reach them in
// the layout the screen copy expects.
#include <gtest/gtest.h>

#include "platform/gdi/surface.h"

namespace zuvi::gdi {
namespace {

uint32_t marked(int x, int y) {
    return 0xFF000000u | static_cast<uint32_t>(y * 100 + x);
}

struct ResizeCase {
    int width, height;
    int newWidth, newHeight;
};

TEST(Surface, ResizeKeepsTheOverlapAndFillsTheRest) {
    const ResizeCase cases[] = {
        {3, 2, 5, 4}, // grows both ways
        {5, 4, 3, 2}, // shrinks both ways
        {4, 3, 6, 2}, // wider and lower: rows move to a new stride
        {4, 3, 2, 5}, // narrower and taller
        {4, 3, 0, 0}, // to nothing
        {0, 0, 3, 3}, // from nothing
        {4, 3, 4, 3}, // the same size
        // Within the room the buffer was made with: the pixels stay in it.
        {4, 4, 5, 4}, // wider: rows move to a longer stride, the last first
        {5, 4, 4, 5}, // narrower and taller: the first row first
        {4, 4, 4, 5}, // taller only
    };
    const uint32_t fill = 0xFFABCDEF;
    for (const ResizeCase &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " to " << c.newWidth << "x" << c.newHeight);
        Surface surface;
        surface.resize(c.width, c.height, 0xFF000000);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                surface.data()[y * c.width + x] = marked(x, y);
            }
        }
        surface.resize(c.newWidth, c.newHeight, fill);
        ASSERT_EQ(surface.width(), c.newWidth);
        ASSERT_EQ(surface.height(), c.newHeight);
        for (int y = 0; y < c.newHeight; ++y) {
            for (int x = 0; x < c.newWidth; ++x) {
                const bool kept = x < c.width && y < c.height;
                EXPECT_EQ(surface.pixel(x, y), kept ? marked(x, y) : fill) << x << "," << y;
            }
        }
    }
}

TEST(Surface, NegativeSizesMakeAnEmptySurface) {
    Surface surface;
    surface.resize(-3, 5, 0);
    EXPECT_EQ(surface.width(), 0);
    EXPECT_EQ(surface.height(), 5);
    surface.resize(2, 2, 7);
    EXPECT_EQ(surface.pixel(1, 1), 7u);
}

TEST(Surface, PixelOfTurnsBgrIntoArgb) {
    struct Case {
        COLORREF colour;
        uint32_t pixel;
    };
    const Case cases[] = {
        {RGB(0x12, 0x34, 0x56), 0xFF123456},
        {RGB(0xFF, 0x00, 0x00), 0xFFFF0000},
        {RGB(0x00, 0x00, 0xFF), 0xFF0000FF},
        {RGB(0, 0, 0), 0xFF000000},
        {RGB(0xFF, 0xFF, 0xFF), 0xFFFFFFFF},
        {0x7F563412, 0xFF123456}, // the unused top byte does not leak into alpha
    };
    for (const Case &c : cases) {
        EXPECT_EQ(pixelOf(c.colour), c.pixel) << std::hex << c.colour;
    }
}

} // namespace
} // namespace zuvi::gdi
