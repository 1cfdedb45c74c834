// Stock objects, selection into contexts, and contexts that are gone.
#include <gtest/gtest.h>

#include <set>

#include "tests/platform/gdi/canvas.h"

namespace zuvi::gdi {
namespace {

using test::background;
using test::Canvas;

// Checks the stock handles on their own, then what contexts do with them: a pen and a brush are
// held separately, and each selection returns the object it replaces. State that cannot be read
// directly is observed through that return value, through the old position from MoveToEx, or
// through the pixels a line leaves. The last test aims the drawing calls at dead and made-up
// handles while a live context shares the surface, so a stray effect would show.
TEST(StockObjects, HaveThePlatformColours) {
    struct Case {
        int object;
        bool paints;
        COLORREF colour;
    };
    const Case cases[] = {
        {WHITE_BRUSH, true, RGB(0xFF, 0xFF, 0xFF)},
        {LTGRAY_BRUSH, true, RGB(0xC0, 0xC0, 0xC0)},
        {GRAY_BRUSH, true, RGB(0x80, 0x80, 0x80)},
        {DKGRAY_BRUSH, true, RGB(0x40, 0x40, 0x40)},
        {BLACK_BRUSH, true, RGB(0, 0, 0)},
        {NULL_BRUSH, false, 0},
        {WHITE_PEN, true, RGB(0xFF, 0xFF, 0xFF)},
        {BLACK_PEN, true, RGB(0, 0, 0)},
        {NULL_PEN, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.object);
        HGDIOBJ object = GetStockObject(c.object);
        ASSERT_NE(object, nullptr);
        // No colour in the table equals this start value, so an output left unwritten fails the
        // comparison.
        COLORREF colour = 0x12345678;
        EXPECT_EQ(colourOf(object, &colour), c.paints);
        if (c.paints) {
            EXPECT_EQ(colour, c.colour);
        }
    }
}

TEST(StockObjects, HandlesAreDistinctAndStableAndUnknownNumbersGiveNull) {
    std::set<HGDIOBJ> handles;
    // The loop relies on the stock numbers from WHITE_BRUSH to NULL_PEN being consecutive. The set
    // drops duplicates, so two numbers sharing a handle would make its size too small.
    for (int object = WHITE_BRUSH; object <= NULL_PEN; ++object) {
        handles.insert(GetStockObject(object));
        EXPECT_EQ(GetStockObject(object), GetStockObject(object));
    }
    EXPECT_EQ(handles.size(), static_cast<size_t>(NULL_PEN - WHITE_BRUSH + 1));
    for (int unknown : {-1, NULL_PEN + 1, 100}) {
        EXPECT_EQ(GetStockObject(unknown), nullptr) << unknown;
    }
    // The address of a local is a non-null pointer that no stock object can have.
    int notAnObject = 0;
    COLORREF colour;
    EXPECT_FALSE(colourOf(&notAnObject, &colour));
    EXPECT_FALSE(colourOf(nullptr, &colour));
}

TEST(SelectObject, ReplacesThePenOrTheBrushAndGivesTheOldOne) {
    Canvas canvas(4, 4);
    HGDIOBJ whitePen = GetStockObject(WHITE_PEN);
    HGDIOBJ nullPen = GetStockObject(NULL_PEN);
    HGDIOBJ blackBrush = GetStockObject(BLACK_BRUSH);
    HGDIOBJ grayBrush = GetStockObject(GRAY_BRUSH);

    // Pen and brush selections alternate here: the black brush must return the initial white
    // brush, not the white pen selected just before it.
    EXPECT_EQ(SelectObject(canvas.dc, whitePen), GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(canvas.dc, blackBrush), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectObject(canvas.dc, nullPen), whitePen);
    EXPECT_EQ(SelectObject(canvas.dc, grayBrush), blackBrush);
    EXPECT_EQ(SelectObject(canvas.dc, whitePen), nullPen);

    // Refused objects change nothing: the white pen still draws.
    int notAnObject = 0;
    EXPECT_EQ(SelectObject(canvas.dc, &notAnObject), nullptr);
    EXPECT_EQ(SelectObject(canvas.dc, nullptr), nullptr);
    // No MoveToEx came before, so the line runs from the origin to (1, 0) and paints just (0, 0).
    LineTo(canvas.dc, 1, 0);
    EXPECT_EQ(canvas.surface.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(SelectObject(canvas.dc, blackBrush), grayBrush);
}

TEST(Contexts, ANewContextHasTheBlackPenAndStartsAtTheOrigin) {
    Canvas canvas(4, 4);
    // The start value differs from the origin, so the zeros below must have been written by the
    // call.
    POINT previous{-1, -1};
    ASSERT_TRUE(MoveToEx(canvas.dc, 2, 3, &previous));
    EXPECT_EQ(previous.x, 0);
    EXPECT_EQ(previous.y, 0);
    ASSERT_TRUE(MoveToEx(canvas.dc, 0, 1, nullptr));
    ASSERT_TRUE(LineTo(canvas.dc, 0, 3));
    EXPECT_EQ(canvas.surface.pixel(0, 1), 0xFF000000u);
    EXPECT_EQ(canvas.surface.pixel(0, 2), 0xFF000000u);
    EXPECT_EQ(canvas.surface.pixel(0, 3), background);
    EXPECT_EQ(SelectObject(canvas.dc, GetStockObject(GRAY_BRUSH)), GetStockObject(WHITE_BRUSH));
}

TEST(Contexts, AreIndependent) {
    Canvas first(3, 3);
    Canvas second(3, 3);
    SelectObject(first.dc, GetStockObject(WHITE_PEN));
    MoveToEx(first.dc, 2, 2, nullptr);
    // The second context still stands at (0, 0) with a black pen. Had it shared the first one's
    // position, the line would have run up column 2 from (2, 2).
    LineTo(second.dc, 2, 0);
    EXPECT_EQ(second.painted(), (test::Pixels{{0, 0}, {1, 0}}));
    EXPECT_EQ(second.surface.pixel(0, 0), 0xFF000000u);
    POINT previous;
    MoveToEx(first.dc, 0, 0, &previous);
    EXPECT_EQ(previous.x, 2);
    EXPECT_EQ(previous.y, 2);
}

TEST(Contexts, ADeletedOrUnknownContextIsRefusedByEveryCall) {
    Surface surface;
    surface.resize(4, 4, background);
    HDC deleted = createDC(surface, RECT{0, 0, 4, 4});
    deleteDC(deleted);
    // A context made after the deletion must not answer to the old handle.
    HDC live = createDC(surface, RECT{0, 0, 4, 4});
    const RECT all{0, 0, 4, 4};
    for (HDC dc : {deleted, static_cast<HDC>(nullptr), reinterpret_cast<HDC>(0x1234)}) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(dc));
        // A refused move must leave the output alone, so 7 has to survive.
        POINT previous{7, 7};
        EXPECT_EQ(SelectObject(dc, GetStockObject(WHITE_PEN)), nullptr);
        EXPECT_FALSE(MoveToEx(dc, 1, 1, &previous));
        EXPECT_EQ(previous.x, 7);
        EXPECT_FALSE(LineTo(dc, 3, 3));
        EXPECT_EQ(FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
        deleteDC(dc); // harmless
    }
    // The background is checked before the live context draws, because both contexts use this
    // surface.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(surface.pixel(x, y), background);
        }
    }
    // A line from the origin in black shows that the refused pen selection and move did not reach
    // the live context.
    EXPECT_TRUE(LineTo(live, 1, 0));
    EXPECT_EQ(surface.pixel(0, 0), 0xFF000000u);
    deleteDC(live);
}

} // namespace
} // namespace zuvi::gdi
