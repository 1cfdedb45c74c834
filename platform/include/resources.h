// Resources as data: menus, dialog templates and icons, written by the
// program as C++ tables that read like a resource script. An instance handle
// names the resource table of its module; the program's own table is
// moduleResources, which its resources library defines.
#pragma once

#include "gdi.h"
#include "messages.h"

// One line of a menu script. A MENU_POPUP opens a popup whose lines follow
// until its MENU_END; the menu bar itself ends with a MENU_END too.
enum MenuLineKind : BYTE { MENU_POPUP, MENU_ITEM, MENU_SEPARATOR, MENU_END };
struct MenuLine {
    MenuLineKind kind;
    UINT id;     // MENU_ITEM: the command its WM_COMMAND carries
    LPCSTR text; // '&' marks the mnemonic
};
struct MenuResource {
    LPCSTR name;
    const MenuLine *lines;
    int count;
};

// One control of a dialog template; place and size in dialog units.
struct DialogControl {
    LPCSTR className; // "BUTTON", "STATIC" or "COMBOBOX"
    LPCSTR text;
    int id;     // -1 for a static text nobody addresses
    DWORD style; // WS_CHILD | WS_VISIBLE are implied
    short x, y, cx, cy;
};
struct DialogResource {
    LPCSTR name;
    LPCSTR caption;
    DWORD style;
    short x, y, cx, cy;
    LPCSTR fontName; // dialog units come from this font's average character size
    WORD pointSize;
    const DialogControl *controls; // also the tab order
    int controlCount;
};

// A picture of palette indices, rows top to bottom.
struct IconResource {
    LPCSTR name;
    int width, height;
    const COLORREF *palette; // 16 entries
    const BYTE *pixels;      // width * height indices into palette
};

// One key of an accelerator table: with FVIRTKEY, key is a virtual-key code
// matched against WM_KEYDOWN (WM_SYSKEYDOWN with Alt) together with exactly
// the FSHIFT, FCONTROL and FALT modifiers given; without it, key is a
// character matched against WM_CHAR. cmd is the command WM_COMMAND carries.
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10
typedef struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
} ACCEL, *LPACCEL;

// Keys that stand for menu commands. A menu shows, beside each item, the key
// of the accelerator table of the same name and instance that sends the
// item's command.
struct AcceleratorResource {
    LPCSTR name;
    const ACCEL *entries;
    int count;
};

struct ResourceTable {
    const MenuResource *menus;
    int menuCount;
    const DialogResource *dialogs;
    int dialogCount;
    const IconResource *icons;
    int iconCount;
    const AcceleratorResource *accelerators = nullptr;
    int acceleratorCount = 0;
};

// The program's resources.
extern const ResourceTable moduleResources;

inline HINSTANCE instanceOfResources(const ResourceTable *table) {
    return reinterpret_cast<HINSTANCE>(const_cast<ResourceTable *>(table));
}
inline const ResourceTable *resourcesOfInstance(HINSTANCE instance) {
    return reinterpret_cast<const ResourceTable *>(instance);
}
