// The icon pictures: the picture as drawn at its own size, crisp
// nearest-neighbour copies at the others, and the files the build drew from
// the program's own icon resource.
#include <QImage>
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <strings.h>

#include "resources.h"
#include "tools/zuvi-icons/render.h"

namespace {

struct Colour {
    int r, g, b;
};

// Sixteen colours whose red, green and blue all differ, so a swap of
// channels shows.
Colour colourOf(int index) {
    return {0x10 * index, 0xf0 - 0x0c * index, 0x33 + 0x05 * index};
}

struct Fixture {
    std::array<COLORREF, 16> palette{};
    std::array<BYTE, 32 * 32> pixels{};
    IconResource icon{};
    Fixture() {
        for (int i = 0; i < 16; ++i) {
            Colour c = colourOf(i);
            palette[i] = RGB(c.r, c.g, c.b);
        }
        // Neighbouring pixels differ in both directions, so a copy that
        // takes a pixel from the wrong row or column shows.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                pixels[y * 32 + x] = static_cast<BYTE>((x + 5 * y) % 16);
        icon = {"TESTICON", 32, 32, palette.data(), pixels.data()};
    }
    QRgb at(int x, int y) const {
        Colour c = colourOf(pixels[y * 32 + x]);
        return qRgb(c.r, c.g, c.b);
    }
};

TEST(IconRender, ThePictureAsDrawnAtItsOwnSize) {
    Fixture f;
    QImage image = renderIcon(f.icon, 32);
    ASSERT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(image.format(), QImage::Format_Indexed8);
    EXPECT_EQ(image.colorCount(), 16);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(image.pixel(x, y), f.at(x, y)) << x << "," << y;
}

// Every pixel of a copy is one of the pixels of the picture that its own
// area covers: no blend, no colour from elsewhere.
TEST(IconRender, CopiesTakeAPixelTheirAreaCovers) {
    Fixture f;
    for (int size : {16, 24, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        QImage image = renderIcon(f.icon, size);
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(image.colorCount(), 16);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                int x0 = x * 32 / size, x1 = ((x + 1) * 32 + size - 1) / size - 1;
                int y0 = y * 32 / size, y1 = ((y + 1) * 32 + size - 1) / size - 1;
                bool found = false;
                for (int sy = y0; sy <= y1 && !found; ++sy)
                    for (int sx = x0; sx <= x1 && !found; ++sx)
                        found = image.pixel(x, y) == f.at(sx, sy);
                ASSERT_TRUE(found) << "pixel " << x << "," << y;
            }
        }
    }
}

// Whole-number enlargements are blocks of the picture's own pixels.
TEST(IconRender, EnlargementsByWholeFactorsAreBlocks) {
    Fixture f;
    for (int factor : {2, 4, 8}) {
        SCOPED_TRACE(factor);
        QImage image = renderIcon(f.icon, 32 * factor);
        for (int y = 0; y < 32 * factor; ++y)
            for (int x = 0; x < 32 * factor; ++x)
                ASSERT_EQ(image.pixel(x, y), f.at(x / factor, y / factor)) << x << "," << y;
    }
}

// A copy one and a half times as large still shows every row and column.
TEST(IconRender, EnlargementLosesNoRowOrColumn) {
    Fixture f;
    QImage image = renderIcon(f.icon, 48);
    for (int sy = 0; sy < 32; ++sy) {
        for (int sx = 0; sx < 32; ++sx) {
            bool seen = false;
            for (int y = sy * 48 / 32; y < (sy + 1) * 48 / 32 + 1 && y < 48 && !seen; ++y)
                for (int x = sx * 48 / 32; x < (sx + 1) * 48 / 32 + 1 && x < 48 && !seen; ++x)
                    seen = image.pixel(x, y) == f.at(sx, sy);
            ASSERT_TRUE(seen) << "source pixel " << sx << "," << sy;
        }
    }
}

TEST(IconRender, NothingFromAnEmptyResourceOrSize) {
    Fixture f;
    IconResource noPixels = f.icon;
    noPixels.pixels = nullptr;
    EXPECT_TRUE(renderIcon(noPixels, 32).isNull());
    EXPECT_TRUE(renderIcon(f.icon, 0).isNull());
    EXPECT_TRUE(renderIcon(f.icon, -16).isNull());
}

const IconResource *programIcon() {
    for (int i = 0; i < moduleResources.iconCount; ++i) {
        if (strcasecmp(moduleResources.icons[i].name, "ZUVIWINICON") == 0)
            return &moduleResources.icons[i];
    }
    return nullptr;
}

// The files the build drew are the program's icon resource, pixel for pixel
// at 32 and as rendered at every other size.
TEST(IconFiles, AreTheProgramsIconResource) {
    const IconResource *icon = programIcon();
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(icon->width, 32);
    ASSERT_EQ(icon->height, 32);
    for (int size : {ZUVI_ICON_SIZES}) {
        SCOPED_TRACE(size);
        std::string file = std::string(ZUVI_ICON_DIR) + "/hicolor/" + std::to_string(size) + "x" +
                           std::to_string(size) + "/apps/" + ZUVI_APP_ID + ".png";
        QImage image(QString::fromStdString(file));
        ASSERT_FALSE(image.isNull()) << file;
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_LE(image.colorCount(), 16);
        EXPECT_GT(image.colorCount(), 0);
        QImage expected = renderIcon(*icon, size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                ASSERT_EQ(image.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
        if (size == 32) {
            for (int y = 0; y < 32; ++y) {
                for (int x = 0; x < 32; ++x) {
                    COLORREF c = icon->palette[icon->pixels[y * 32 + x]];
                    ASSERT_EQ(image.pixel(x, y), qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
                }
            }
        }
    }
}

} // namespace
