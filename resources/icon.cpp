// The program's icon: a level meter's screen with a waveform drawn the way the
// main window draws one, a stroke per column from the largest to the smallest
// sample, and a red recording light. One picture serves as large and small
// icon.
#include <array>

#include "resources/ids.h"
#include "resources/script.h"

namespace {

constexpr int IconSide = 32;

// Sixteen colours; the picture uses the first eight.
const COLORREF iconPalette[16] = {
    RGB(0, 0, 0),       // 0 frame
    RGB(0, 0, 128),     // 1 screen
    RGB(0, 160, 0),     // 2 trace
    RGB(128, 255, 128), // 3 trace edge
    RGB(128, 128, 128), // 4 centre line
    RGB(255, 255, 255), // 5 rounded corners
    RGB(224, 0, 0),     // 6 recording light
    RGB(64, 64, 64),    // 7 bezel
    RGB(128, 0, 0),     RGB(0, 128, 128), RGB(128, 0, 128), RGB(128, 128, 0),
    RGB(192, 192, 192), RGB(0, 0, 255),   RGB(255, 255, 0), RGB(255, 0, 255),
};

// One digit per pixel, the palette index.
// clang-format off
constexpr const char *iconArt[IconSide] = {
    "55000000000000000000000000000055",
    "57777777777777777777777777777775",
    "07111111111111111111111111111170",
    "07116661111111111111111111111170",
    "07166666111111111111111111111170",
    "07166666111111111111111111111170",
    "07166666111131133113111111111170",
    "07116661111121122112111111111170",
    "07111111111121122112111111111170",
    "07111111331321122112313311111170",
    "07111111221223122132212211111170",
    "07111111221222122122212211111170",
    "07111311221222122122212211311170",
    "07111211221222322322212211211170",
    "07113233221222222222212233231170",
    "07132222223222222222232222223170",
    "07422222222222222222222222222470",
    "07132222223222222222232222223170",
    "07113233221222222222212233231170",
    "07111211221222322322212211211170",
    "07111311221222122122212211311170",
    "07111111221222122122212211111170",
    "07111111221223122132212211111170",
    "07111111331321122112313311111170",
    "07111111111121122112111111111170",
    "07111111111121122112111111111170",
    "07111111111131133113111111111170",
    "07111111111111111111111111111170",
    "07111111111111111111111111111170",
    "07111111111111111111111111111170",
    "57777777777777777777777777777775",
    "55000000000000000000000000000055",
};
// clang-format on

constexpr bool isSquare(const char *const (&art)[IconSide]) {
    for (const char *row : art) {
        int length = 0;
        while (row[length] != '\0') {
            if (row[length] < '0' || row[length] > '9')
                return false;
            ++length;
        }
        if (length != IconSide)
            return false;
    }
    return true;
}
static_assert(isSquare(iconArt), "every row is one digit per pixel, as wide as the icon");

constexpr std::array<BYTE, IconSide * IconSide> pixelsOf(const char *const (&art)[IconSide]) {
    std::array<BYTE, IconSide * IconSide> pixels{};
    for (int y = 0; y < IconSide; ++y) {
        for (int x = 0; x < IconSide; ++x)
            pixels[y * IconSide + x] = static_cast<BYTE>(art[y][x] - '0');
    }
    return pixels;
}

constexpr std::array<BYTE, IconSide *IconSide> iconPixels = pixelsOf(iconArt);

const IconResource icons[] = {
    {ICON_NAME, IconSide, IconSide, iconPalette, iconPixels.data()},
};

} // namespace

const IconResource *const iconResources = icons;
const int iconResourceCount = 1;
