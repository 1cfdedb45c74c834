/*
 * Keeps the stock pens and brushes in one constant table. stockHandle turns a number into an
 * entry's address, findObject turns that address back into the entry, and colourOf builds on
 * findObject to give the paint colour.
 */
#include "platform/gdi/objects.h"

#include <array>

#include "platform/gdi/surface.h"

namespace zuvi::gdi {

namespace {

// Indexed by the stock object numbers.
constexpr std::array<StockObject, NULL_PEN + 1> stockObjects = {{
    {ObjectKind::brush, true, RGB(0xFF, 0xFF, 0xFF)}, // WHITE_BRUSH
    {ObjectKind::brush, true, RGB(0xC0, 0xC0, 0xC0)}, // LTGRAY_BRUSH
    {ObjectKind::brush, true, RGB(0x80, 0x80, 0x80)}, // GRAY_BRUSH
    {ObjectKind::brush, true, RGB(0x40, 0x40, 0x40)}, // DKGRAY_BRUSH
    {ObjectKind::brush, true, RGB(0x00, 0x00, 0x00)}, // BLACK_BRUSH
    {ObjectKind::brush, false, 0},                    // NULL_BRUSH
    {ObjectKind::pen, true, RGB(0xFF, 0xFF, 0xFF)},   // WHITE_PEN
    {ObjectKind::pen, true, RGB(0x00, 0x00, 0x00)},   // BLACK_PEN
    {ObjectKind::pen, false, 0},                      // NULL_PEN
}};

} // namespace

HGDIOBJ stockHandle(int object) {
    // Negative numbers must go before the cast to size_t below; 8 (NULL_PEN) is the last index, so
    // 9 gives null.
    if (object < 0 || object >= static_cast<int>(stockObjects.size())) {
        return nullptr;
    }
    // The table is constant; callers only ever hand the address back.
    return const_cast<StockObject *>(&stockObjects[static_cast<size_t>(object)]);
}

// Compares addresses only, so null or a foreign pointer matches no entry and gives null.
const StockObject *findObject(HGDIOBJ object) {
    for (const StockObject &entry : stockObjects) {
        if (object == &entry) {
            return &entry;
        }
    }
    return nullptr;
}

bool colourOf(HGDIOBJ object, COLORREF *colour) {
    const StockObject *entry = findObject(object);
    if (entry == nullptr || !entry->paints) {
        return false;
    }
    // A null colour just asks whether the object paints. On false *colour stays unwritten, so
    // callers test the result first.
    if (colour != nullptr) {
        *colour = entry->colour;
    }
    return true;
}

} // namespace zuvi::gdi

HGDIOBJ GetStockObject(int object) {
    return zuvi::gdi::stockHandle(object);
}
