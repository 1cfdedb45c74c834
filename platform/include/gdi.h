// Drawing: device contexts on window surfaces, stock pens and brushes, lines
// and filled rectangles. Coordinates are the device pixels of the surface the
// context draws on; every pixel is clipped to the surface and to the
// context's clip rectangle.
#pragma once

#include "wintypes.h"

struct HDC__;
typedef HDC__ *HDC;
// Any drawing object: a pen or a brush. Stock objects are never deleted.
typedef void *HGDIOBJ;
struct HPEN__;
typedef HPEN__ *HPEN;

// 0x00BBGGRR
typedef DWORD COLORREF;
#define RGB(r, g, b)                                                                               \
    (static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                           (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(c) (static_cast<BYTE>((c) & 0xff))
#define GetGValue(c) (static_cast<BYTE>(((c) >> 8) & 0xff))
#define GetBValue(c) (static_cast<BYTE>(((c) >> 16) & 0xff))

// Stock objects
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8

HGDIOBJ GetStockObject(int object);
// Selects a pen or a brush into the context; gives the one it replaces, or
// null when the context or the object is not valid.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Moves the current position; the old one goes to previous when given.
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
// A 1-pixel line in the selected pen from the current position to (x, y),
// the end point excluded; (x, y) becomes the current position.
BOOL LineTo(HDC dc, int x, int y);
// Fills the rectangle with the brush, right and bottom edges excluded. The
// selected brush is neither used nor changed.
int FillRect(HDC dc, const RECT *rect, HBRUSH brush);
