// Painting through the real loop: the order of made messages, update
// regions and erasing, BeginPaint's clip, contexts, sizes and surfaces at the
// run's pixel ratio, and controls with surfaces of their own.
#include "tests/platform/user/window_fixture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <string>
#include <thread>

#include "platform/user/native.h"

namespace {

using namespace windowtest;

// All three kinds are ready before the loop asks for the first message, and the timer was due
// before anything was posted. The order therefore comes from the rank of the kinds, not from the
// time they arose.
TEST_F(WindowTest, PostedMessagesComeBeforePaintsAndPaintsBeforeTimers) {
    HWND w = makeMain();
    showMain(w);
    SetTimer(w, 7, 10, nullptr);
    std::this_thread::sleep_for(30ms); // the timer is due
    InvalidateRect(w, nullptr, FALSE);
    PostMessageA(w, WM_USER, 1, 0);
    PostMessageA(w, WM_USER, 2, 0);
    std::vector<UINT> order;
    // Messages of other kinds or windows are dispatched but not counted. The loop stops at the
    // fourth counted message, so further ticks of the timer cannot disturb the comparison.
    while (order.size() < 4) {
        MSG m;
        ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
        if (m.hwnd == w &&
            (m.message == WM_USER || m.message == WM_PAINT || m.message == WM_TIMER)) {
            order.push_back(m.message);
        }
        DispatchMessageA(&m);
    }
    const std::vector<UINT> expected{WM_USER, WM_USER, WM_PAINT, WM_TIMER};
    EXPECT_EQ(order, expected);
    KillTimer(w, 7);
}

// A window keeps two things apart: the region that is invalid, and whether a WM_PAINT is still
// owed for it. Taking the message settles the second only, and the region stays until BeginPaint
// or the default procedure validates it.
TEST_F(WindowTest, APaintThatIsNotDrawnComesOnceAndTheDefaultProcedureValidates) {
    HWND w = makeMain();
    showMain(w);
    InvalidateRect(w, nullptr, FALSE);
    MSG m;
    // PM_NOREMOVE leaves the paint owed, so the next call can still take it.
    ASSERT_TRUE(PeekMessageA(&m, w, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessageA(&m, w, WM_PAINT, WM_PAINT, PM_REMOVE));
    // Taken but not painted: no second WM_PAINT for the same region...
    EXPECT_FALSE(PeekMessageA(&m, w, WM_PAINT, WM_PAINT, PM_REMOVE));
    // ...until something new is invalid.
    RECT part{0, 0, 4, 4};
    InvalidateRect(w, &part, FALSE);
    ASSERT_TRUE(PeekMessageA(&m, w, WM_PAINT, WM_PAINT, PM_REMOVE));
    // BeginPaint paints what was invalid all along, the part and the rest.
    paints.clear();
    DispatchMessageA(&m);
    ASSERT_EQ(paints.size(), 1u);
    RECT client;
    GetClientRect(w, &client);
    // Only four by four pixels were added last, yet rcPaint is the whole client, because the first
    // region had never been validated.
    EXPECT_TRUE(sameRect(paints[0].rcPaint, client));
    // Left to DefWindowProcA, a paint validates.
    InvalidateRect(w, nullptr, FALSE);
    DefWindowProcA(w, WM_PAINT, 0, 0);
    EXPECT_FALSE(PeekMessageA(&m, w, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

// Every case starts from a black client, so white shows where the class background was erased and
// black where the old pixels were kept.
TEST_F(WindowTest, TheUpdateRegionGathersRectanglesAndErasesWithTheClassBackground) {
    struct Case {
        const char *what;
        std::vector<std::pair<RECT, BOOL>> invalid;
        RECT painted;
        bool erased;
    };
    const Case cases[] = {
        {"one rectangle, kept", {{{10, 10, 20, 30}, FALSE}}, {10, 10, 20, 30}, false},
        {"one rectangle, erased", {{{10, 10, 20, 30}, TRUE}}, {10, 10, 20, 30}, true},
        {"two make their union; one erase erases all",
         {{{10, 10, 20, 20}, FALSE}, {{40, 5, 50, 15}, TRUE}},
         {10, 5, 50, 20},
         true},
        {"clipped to the client", {{{-5, -5, 8, 6}, TRUE}}, {0, 0, 8, 6}, true},
    };
    HWND w = makeMain();
    showMain(w);
    RECT client;
    GetClientRect(w, &client);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fillWith(w, client, BLACK_BRUSH);
        // The calls gather in one region. In the third case {10, 10, 20, 20} and {40, 5, 50, 15}
        // give the rectangle {10, 5, 50, 20}, and the erase flag of the second call holds for all
        // of it.
        for (const auto &[rect, erase] : c.invalid) {
            InvalidateRect(w, &rect, erase);
        }
        paints.clear();
        // Paints at once instead of waiting for the loop, so exactly one paint is on record for
        // the case.
        UpdateWindow(w);
        ASSERT_EQ(paints.size(), 1u);
        EXPECT_TRUE(sameRect(paints[0].rcPaint, c.painted));
        seam::SurfaceCopy surface;
        ASSERT_TRUE(seam::copySurface(w, surface));
        const RECT &p = c.painted;
        // The first and last pixels of the region, right and bottom being exclusive. For the union
        // these are (10, 5) and (49, 19), which lie in neither of the two rectangles, so they show
        // that the whole bounding rectangle is erased.
        EXPECT_EQ(surface.at(p.left, p.top), c.erased ? white : black);
        EXPECT_EQ(surface.at(p.right - 1, p.bottom - 1), c.erased ? white : black);
        // Outside the region nothing was erased.
        EXPECT_EQ(surface.at(p.right, p.bottom), black);
        EXPECT_EQ(surface.at(client.right - 1, client.bottom - 1), black);
    }
}

TEST_F(WindowTest, BeginPaintDrawsOnlyInsideTheUpdateRegionAndValidates) {
    HWND w = makeMain();
    showMain(w);
    RECT client;
    GetClientRect(w, &client);
    // The handler fills the whole client on purpose. Only the clip set by BeginPaint can then keep
    // the black inside the small invalid part.
    onPaint = [client](HWND, const PAINTSTRUCT &ps) {
        FillRect(ps.hdc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    };
    fillWith(w, client, WHITE_BRUSH);
    RECT part{5, 6, 25, 16};
    // No erase, so the white around and under the part can change only through the handler's fill.
    InvalidateRect(w, &part, FALSE);
    UpdateWindow(w);
    seam::SurfaceCopy surface;
    ASSERT_TRUE(seam::copySurface(w, surface));
    int blackPixels = 0;
    for (int y = 0; y < surface.height; ++y) {
        for (int x = 0; x < surface.width; ++x) {
            bool inside = x >= part.left && x < part.right && y >= part.top && y < part.bottom;
            EXPECT_EQ(surface.at(x, y) == black, inside) << x << "," << y;
            blackPixels += surface.at(x, y) == black ? 1 : 0;
        }
        // Stops after the first row with a failure, or a missing clip would print a message for
        // nearly every pixel.
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    // The part {5, 6, 25, 16} is 20 wide and 10 high. The count proves that the black really
    // arrived, 200 pixels of it.
    EXPECT_EQ(blackPixels, 20 * 10);
    // Validated: nothing more to paint.
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, w, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

TEST_F(WindowTest, WhatGetDCDrawsReachesTheScreenAfterReleaseDC) {
    HWND w = makeMain();
    showMain(w);
    RECT block{3, 4, 9, 7};
    fillWith(w, block, BLACK_BRUSH);
    // Drawing changes the window's surface, and the screen follows only when Qt handles its own
    // update. The grab may also be null at first, so it is tested before a pixel is read.
    ASSERT_TRUE(pumpUntil([&] {
        QImage shown = shownClient(w);
        return !shown.isNull() && shown.pixel(3, 4) == black;
    }));
    QImage shown = shownClient(w);
    // The block {3, 4, 9, 7} ends before column 9 and row 7: (8, 6) is its last pixel, and the
    // neighbours to the right, below and left stay white.
    EXPECT_EQ(shown.pixel(8, 6), black);
    EXPECT_EQ(shown.pixel(9, 6), white);
    EXPECT_EQ(shown.pixel(8, 7), white);
    EXPECT_EQ(shown.pixel(2, 4), white);
}

// A window of the default size opens inside the screen's work area at any
// scale (with room for a title bar), and keeps the default size where the
// work area has room for it.
TEST_F(ScaledWindow, AWindowOfTheDefaultSizeOpensInsideTheWorkArea) {
    // The window is shown only after its creation, so the place checked is the one it opens at.
    HWND w = makeMain();
    QWidget *frame = seam::frameOf(w);
    ASSERT_NE(frame, nullptr);
    ShowWindow(w, SW_SHOWNORMAL);
    const QRect area = frame->screen()->availableGeometry();
    // The frame as placed, and below it room for a title bar of the window
    // system's own, which it may add without saying so before the window
    // is mapped.
    const QRect shown(frame->frameGeometry().topLeft(),
                      frame->frameGeometry().size() + QSize(0, 32));
    EXPECT_TRUE(area.contains(shown))
        << "window " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
        << shown.height() << ", work area " << area.width() << "x" << area.height();
    // A smaller work area may force another size, so 640 by 480 is demanded only where the area is
    // at least 800 by 600 logical pixels.
    if (area.width() >= 800 && area.height() >= 600) {
        EXPECT_EQ(frame->size(), QSize(640, 480));
    }
}

// The test class has CS_HREDRAW and CS_VREDRAW, so any change of size makes the whole client
// invalid. The last case is smaller than the one before it, so shrinking is covered as well as
// growing.
TEST_F(ScaledWindow, ResizingSendsDevicePixelSizesAndRedrawStylesInvalidateTheWholeClient) {
    HWND w = makeMain();
    showMain(w);
    const double ratio = seam::devicePixelRatio(w);
    // Checks that the run really has the scale it was started for. At an unexpected ratio the
    // sizes below would prove nothing about scaling.
    ASSERT_DOUBLE_EQ(ratio, expectedRatio());
    struct Case {
        int width, height;
    };
    // Odd sizes give fractions at some ratios: 301 at 1.5 is 451.5. The message, GetClientRect and
    // the surface must all round such a value the same way.
    for (Case c : {Case{301, 203}, Case{300, 250}, Case{157, 99}}) {
        SCOPED_TRACE(c.width);
        RECT client;
        GetClientRect(w, &client);
        fillWith(w, client, BLACK_BRUSH);
        heard.clear();
        paints.clear();
        ASSERT_TRUE(seam::resizeClient(w, c.width, c.height));
        QSize expected = device(c.width, c.height, ratio);
        // One resize, one WM_SIZE. A second one would mean that a size in between had been
        // reported too.
        ASSERT_EQ(countOf(w, WM_SIZE), 1);
        for (const Heard &h : heard) {
            if (h.message == WM_SIZE) {
                EXPECT_EQ(h.wParam, static_cast<WPARAM>(SIZE_RESTORED));
                EXPECT_EQ(LOWORD(h.lParam), expected.width());
                EXPECT_EQ(HIWORD(h.lParam), expected.height());
            }
        }
        GetClientRect(w, &client);
        EXPECT_EQ(client.right, expected.width());
        EXPECT_EQ(client.bottom, expected.height());
        UpdateWindow(w);
        ASSERT_EQ(paints.size(), 1u);
        EXPECT_TRUE(sameRect(paints[0].rcPaint, client));
        seam::SurfaceCopy surface;
        ASSERT_TRUE(seam::copySurface(w, surface));
        EXPECT_EQ(surface.width, expected.width());
        EXPECT_EQ(surface.height, expected.height());
        EXPECT_EQ(surface.at(0, 0), white); // erased with the class background
        EXPECT_EQ(surface.at(surface.width - 1, surface.height - 1), white);
    }
}

// The class of this window has no redraw styles, so a resize keeps the old pixels and only the new
// strip is invalid. Growing from 200 to 240 at a ratio of 1 leaves {200, 0, 240, 100} to paint.
TEST_F(ScaledWindow, WithoutRedrawStylesOnlyWhatAGrowthUncoversIsPainted) {
    HWND w = makeMain("PlainWindow");
    showMain(w);
    const double ratio = seam::devicePixelRatio(w);
    seam::resizeClient(w, 200, 100);
    // Lets the first resize finish its own painting, so that the black fill is not erased
    // afterwards and only the growth is recorded.
    settle();
    RECT before;
    GetClientRect(w, &before);
    fillWith(w, before, BLACK_BRUSH);
    paints.clear();
    seam::resizeClient(w, 240, 100);
    UpdateWindow(w);
    ASSERT_EQ(paints.size(), 1u);
    QSize after = device(240, 100, ratio);
    EXPECT_TRUE(sameRect(paints[0].rcPaint, RECT{before.right, 0, after.width(), after.height()}));
    seam::SurfaceCopy surface;
    seam::copySurface(w, surface);
    EXPECT_EQ(surface.at(0, 0), black); // kept
    // The first column past the old width was uncovered, and is erased with the class background.
    EXPECT_EQ(surface.at(before.right, 0), white);
    // Shrinking uncovers nothing.
    paints.clear();
    seam::resizeClient(w, 100, 50);
    UpdateWindow(w);
    EXPECT_TRUE(paints.empty());
}

// Neighbouring pixels of the pattern differ, so the slightest scaling, smoothing or shift on the
// way from the surface to the widget would change some of them.
TEST_F(ScaledWindow, AOnePixelPatternReachesTheWidgetAndTheScreenExactly) {
    HWND w = makeMain();
    showMain(w);
    seam::resizeClient(w, 123, 77);
    settle();
    RECT client;
    GetClientRect(w, &client);
    HDC dc = GetDC(w);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            if ((x + y) % 2 == 0) {
                RECT dot{x, y, x + 1, y + 1};
                FillRect(dc, &dot, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            }
        }
    }
    MoveToEx(dc, 0, client.bottom - 1, nullptr);
    // LineTo leaves out its end point, so aiming at client.right colours the row up to its last
    // pixel, right - 1. Together with bottom - 1 this covers the far edge, where a rounding error
    // would show.
    LineTo(dc, client.right, client.bottom - 1);
    ReleaseDC(w, dc);
    seam::SurfaceCopy surface;
    ASSERT_TRUE(seam::copySurface(w, surface));

    // Compares a picture with the surface pixel by pixel. The size is checked first, because
    // reading outside an image is not valid and a cropped picture must not pass.
    auto matches = [&](const QImage &image) {
        if (image.size() != QSize(surface.width, surface.height)) {
            return false;
        }
        for (int y = 0; y < surface.height; ++y) {
            for (int x = 0; x < surface.width; ++x) {
                if (image.pixel(x, y) != surface.at(x, y)) {
                    return false;
                }
            }
        }
        return true;
    };
    // grab() runs the widget's own paint path into a pixmap of device pixels. RGB32 gives the
    // pixels the same form as the surface's.
    QImage grabbed = seam::clientOf(w)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(grabbed.size(), QSize(surface.width, surface.height));
    EXPECT_TRUE(matches(grabbed));
    // The offscreen platform's window grab comes in logical pixels, so the
    // screen is compared where logical and device pixels are one.
    if (seam::devicePixelRatio(w) == 1.0) {
        EXPECT_TRUE(pumpUntil([&] { return matches(shownClient(w)); }));
    }
}

// A control that shows a surface of its own, as an owner-drawn button does:
// the painting calls work on it and its WM_PAINT comes from the loop.
class SurfaceWidget : public QWidget {
  public:
    // The parent owns the widget in Qt's way and deletes it with itself. The window handle is only
    // remembered, and the widget does not destroy it.
    SurfaceWidget(HWND window, QWidget *parent) : QWidget(parent), window_(window) {}

  protected:
    // Qt's paint event does not run the control's drawing code. It puts the window's surface on
    // the widget, and the drawing into that surface is done by the window's WM_PAINT.
    void paintEvent(QPaintEvent *) override { zuvi::user::paintSurface(window_, *this); }
    // Qt can change the widget's size by itself, so each resize is passed on to the window side.
    // Without it the client size would lag behind the widget.
    void resizeEvent(QResizeEvent *) override { zuvi::user::syncClientSize(window_); }

  private:
    HWND window_;
};

// Builds a child control out of a single widget, placed inside the client of its parent. The
// parent window must therefore have a client widget of its own before the control is created.
std::unique_ptr<zuvi::user::NativeWindow> surfaceControlFactory(HWND window,
                                                                const CREATESTRUCTA &create) {
    QWidget *parentClient = seam::clientOf(create.hwndParent);
    auto native = std::make_unique<zuvi::user::NativeWindow>();
    // release() hands the widget over to its Qt parent, which deletes it. A unique_ptr kept beside
    // that would delete it a second time.
    auto *widget = std::make_unique<SurfaceWidget>(window, parentClient).release();
    widget->setGeometry(create.x, create.y, create.cx, create.cy);
    // A control has no frame around it, so one widget plays both parts.
    native->client = widget;
    native->frame = widget;
    native->drawsSurface = true;
    // Black differs from the white that the test windows erase with, so the colour tells whose
    // background was used.
    native->background = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    return native;
}

// The control goes through the same checks as a top-level window: client size, first paint,
// partial erase and input state. It is created before its parent is shown, so its first paint
// comes with that showing.
TEST_F(WindowTest, AControlWithASurfacePaintsThroughTheLoopLikeAnyWindow) {
    ASSERT_NE(
        zuvi::user::registerPlatformClass("SurfaceControl", recordProc, surfaceControlFactory), 0);
    HWND main = makeMain();
    HWND control = CreateWindowExA(0, "SurfaceControl", "", WS_CHILD | WS_VISIBLE, 10, 10, 40, 20,
                                   main, nullptr, nullptr, nullptr);
    ASSERT_NE(control, nullptr);
    showMain(main);
    const double ratio = seam::devicePixelRatio(control);
    RECT client;
    ASSERT_TRUE(GetClientRect(control, &client));
    // The control was created 40 by 20 in logical pixels, and its client is given in device
    // pixels. At a ratio of 2 that is 80 by 40.
    EXPECT_EQ(client.right, (QSizeF(40, 20) * ratio).toSize().width());
    EXPECT_EQ(client.bottom, (QSizeF(40, 20) * ratio).toSize().height());
    // Its first paint came from the loop and erased it with its background.
    EXPECT_GE(countOf(control, WM_PAINT), 1);
    seam::SurfaceCopy surface;
    ASSERT_TRUE(seam::copySurface(control, surface));
    EXPECT_EQ(surface.at(0, 0), black);
    EXPECT_EQ(surface.at(surface.width - 1, surface.height - 1), black);

    heard.clear();
    // Turns the surface white first, so that an erase of the small part leaves a black corner: (4,
    // 4) is the last pixel inside it and (5, 5) lies just outside.
    fillWith(control, client, WHITE_BRUSH);
    RECT part{0, 0, 5, 5};
    InvalidateRect(control, &part, TRUE);
    ASSERT_TRUE(pumpUntil([&] { return countOf(control, WM_PAINT) > 0; }));
    ASSERT_TRUE(seam::copySurface(control, surface));
    EXPECT_EQ(surface.at(4, 4), black);
    EXPECT_EQ(surface.at(5, 5), white);
    // The surface was right, and now the widget itself is asked: its paint event must show the
    // same pixels.
    QImage shown = seam::clientOf(control)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(4, 4), black);
    EXPECT_EQ(shown.pixel(5, 5), white);
    // Disabling a control disables its widget; its parent stays usable.
    EnableWindow(control, FALSE);
    EXPECT_FALSE(seam::clientOf(control)->isEnabled());
    EXPECT_FALSE(zuvi::user::acceptsInput(control));
    EXPECT_TRUE(zuvi::user::acceptsInput(main));
    EnableWindow(control, TRUE);
    // A disabled parent refuses its control's input too.
    EnableWindow(main, FALSE);
    // The control was enabled again just above, so the refusal can come only from its parent.
    // Input state has to be looked up through the parents, not on the window alone.
    EXPECT_FALSE(zuvi::user::acceptsInput(control));
    EnableWindow(main, TRUE);
}

// MoveToEx serves as the probe throughout: it draws nothing, and fails once its context has ended.
// The test covers both ways to end one, ReleaseDC and the destruction of the window.
TEST_F(WindowTest, ContextsEndWithTheirCallsAndWithTheWindow) {
    HWND w = makeMain();
    showMain(w);
    HDC released = GetDC(w);
    ASSERT_NE(released, nullptr);
    EXPECT_EQ(ReleaseDC(w, released), 1);
    EXPECT_EQ(ReleaseDC(w, released), 0); // once only
    EXPECT_FALSE(MoveToEx(released, 0, 0, nullptr));
    // Contexts still open when the window goes are ended with it, so none
    // draws into a surface that is gone.
    HDC left = GetDC(w);
    PAINTSTRUCT ps;
    InvalidateRect(w, nullptr, FALSE);
    // Left without EndPaint on purpose. Together with the context from GetDC, two different kinds
    // are open when the window is destroyed.
    HDC painting = BeginPaint(w, &ps);
    ASSERT_NE(painting, nullptr);
    DestroyWindow(w);
    EXPECT_FALSE(MoveToEx(left, 0, 0, nullptr));
    EXPECT_FALSE(MoveToEx(painting, 0, 0, nullptr));
    // With the handle dead, the calls on the window fail too, by a null context or a false result.
    EXPECT_EQ(GetDC(w), nullptr);
    EXPECT_FALSE(InvalidateRect(w, nullptr, TRUE));
    RECT r;
    EXPECT_FALSE(GetClientRect(w, &r));
}

// Being invalid is not enough for a WM_PAINT; the window must be visible as well. The peeks do not
// remove the message, so the paint found after SW_SHOW is still owed when SW_HIDE holds it back.
TEST_F(WindowTest, AHiddenWindowPaintsOnlyOnceShown) {
    HWND w = makeMain();
    InvalidateRect(w, nullptr, TRUE);
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, w, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    ShowWindow(w, SW_SHOW);
    EXPECT_TRUE(PeekMessageA(&m, w, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    ShowWindow(w, SW_HIDE);
    EXPECT_FALSE(PeekMessageA(&m, w, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

} // namespace
