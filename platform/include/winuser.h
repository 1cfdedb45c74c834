// Windows the user sees: classes with icons, cursors, backgrounds and menus;
// showing, painting and timers; enabling; message boxes; dialogs built from
// templates and the controls in them. The message queue itself is in
// messages.h. Everything here belongs to the user-interface thread.
#pragma once

#include "gdi.h"
#include "messages.h"

typedef INT_PTR (*DLGPROC)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
typedef void (*TIMERPROC)(HWND window, UINT message, UINT_PTR id, DWORD time);

// A resource named by number rather than by text.
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

typedef struct WNDCLASSEXA {
    UINT cbSize; // sizeof(WNDCLASSEXA)
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground; // erases the update region in BeginPaint when asked
    LPCSTR lpszMenuName;  // a menu resource of hInstance, looked up regardless of case
    LPCSTR lpszClassName;
    HICON hIconSm;
} WNDCLASSEXA, *LPWNDCLASSEXA;

ATOM RegisterClassExA(const WNDCLASSEXA *windowClass);

// More messages
#define WM_MOVE 0x0003
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SHOWWINDOW 0x0018
#define WM_GETMINMAXINFO 0x0024
#define WM_SETFONT 0x0030
#define WM_NCDESTROY 0x0082
#define WM_KEYUP 0x0101
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCOMMAND 0x0112
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_DROPFILES 0x0233

// Mouse messages: lParam is MAKELPARAM(x, y) in client device pixels, wParam
// the buttons held.
#define MK_LBUTTON 0x0001

// WM_SIZE wParam
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

// ShowWindow
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// Virtual-key codes: WM_KEYDOWN and WM_KEYUP carry them in wParam; letters
// and digits are their upper-case characters ('A'..'Z', '0'..'9').
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_NUMPAD0 0x60
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F12 0x7B

// The state of a key as of the last key message taken from the queue: the
// high bit (a negative result) while it is down, the low bit toggled by each
// press.
SHORT GetKeyState(int virtualKey);

BOOL ShowWindow(HWND window, int show);
// Paints at once (sends WM_PAINT) when the update region is not empty.
BOOL UpdateWindow(HWND window);
// Nothing to translate: keys already arrive as the messages they become.
BOOL TranslateMessage(const MSG *msg);
BOOL IsWindowVisible(HWND window);

// The client area in device pixels: left = top = 0.
BOOL GetClientRect(HWND window, LPRECT rect);
// Adds rect (null: the whole client area) to the update region; with erase,
// the next BeginPaint erases with the class background.
BOOL InvalidateRect(HWND window, const RECT *rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT *rect);

typedef struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

// A context on the window's surface, clipped to the update region (erased
// first when flagged); the window is validated. EndPaint shows the surface.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT *paint);
// A context on the whole client surface; ReleaseDC shows what was drawn.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

// WM_TIMER (wParam = id) for the window every elapse milliseconds, made by
// the message loop when nothing is posted; the same id replaces the timer.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);

// A disabled window takes no input: no menu, close box, keys or clicks.
// Gives nonzero when the window was disabled before the call.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);

// Message boxes
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONINFORMATION 0x00000040L
#define MB_ICONERROR MB_ICONHAND
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// A box with an owner disables the owner until it is answered; a box with no
// owner blocks no window. Runs the message loop meanwhile; gives the button.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Resources of an instance (see resources.h). Names match regardless of case.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)

// Dialogs
// Builds the dialog from the template, owned by owner (disabled meanwhile),
// sends WM_INITDIALOG (wParam the first control, lParam param) and runs the
// message loop until EndDialog; the dialog is destroyed (WM_DESTROY) before
// this returns EndDialog's result, or -1 when the template is not found.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc,
                        LPARAM param);
// Also from WM_INITDIALOG: the dialog is then never shown.
BOOL EndDialog(HWND dialog, INT_PTR result);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);

// Dialog styles
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_CENTER 0x0800L

// Control styles
#define WS_TABSTOP 0x00010000L
#define WS_GROUP 0x00020000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_BORDER 0x00800000L
#define WS_DISABLED 0x08000000L
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_OWNERDRAW 0x0000000BL
#define BS_TYPEMASK 0x0000000FL
#define BS_FLAT 0x00008000L
#define SS_LEFT 0x00000000L
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_AUTOHSCROLL 0x0040L
#define CBS_SORT 0x0100L

// Notices in the high word of WM_COMMAND's wParam
#define BN_CLICKED 0
#define CBN_SELCHANGE 1
#define CBN_EDITCHANGE 5

// Combo-box messages
#define CB_ERR (-1)
#define CB_LIMITTEXT 0x0141
#define CB_ADDSTRING 0x0143
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_RESETCONTENT 0x014B
#define CB_SETCURSEL 0x014E

// Owner-drawn controls: WM_DRAWITEM's lParam.
#define ODT_BUTTON 4
#define ODA_DRAWENTIRE 0x0001
#define ODS_DISABLED 0x0004
typedef struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;     // on the control's own surface
    RECT rcItem; // the control's client rectangle
    ULONG_PTR itemData;
} DRAWITEMSTRUCT, *LPDRAWITEMSTRUCT;

// Accelerators (tables in resources.h). A table handle stays valid for the
// whole run; null when the instance has no table of that name.
struct HACCEL__;
typedef HACCEL__ *HACCEL;
HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name);
// For a key message of window (or of one of its children) that a key of the
// table matches: sends WM_COMMAND with the key's command in the low word and
// 1 in the high word to window, and gives nonzero; the message is then not
// to be dispatched. Gives 0 for everything else, and translates nothing
// while window takes no input (disabled, as while a dialog is up).
int TranslateAcceleratorA(HWND window, HACCEL table, LPMSG msg);

// The name the desktop knows the program by (its desktop entry's name
// without ".desktop"), so that shells and task bars show its icon, and
// sound mixers too (the sound server is told it); before the first window
// is created and the first wave device opened.
void setApplicationId(LPCSTR id);

// The program's entry. The platform calls it before the window system is
// up: that starts with the first window (or the first box), so a program may
// answer its command line, and end, on a machine with no display. The
// command line is the arguments after the program's name joined by spaces;
// platformArgument gives them one by one as they were passed (index 0 is the
// program's name; null past the last), without the window system's own
// options, which the window system takes. An argument "--" is passed on, and
// every argument after it is the program's.
// When the connection to the display breaks, the window system ends the
// process itself, with exit(1) from inside whichever message loop runs: the
// handlers registered with atexit run then, on the user-interface thread,
// and may no longer show anything.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
int platformArgumentCount();
LPCSTR platformArgument(int index);
