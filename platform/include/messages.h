// Window classes, the window table and the message queue.
//
// Window handles name entries of a table: a message for a window that has
// been destroyed is dropped, never delivered. Posted messages go to windows,
// never to a thread. PostMessageA may be called from any thread and wakes the
// thread that runs the message loop; every other call here belongs to the
// user-interface thread (SendMessageA from another thread is refused).
#pragma once

#include "wintypes.h"

typedef WORD ATOM;

struct HINSTANCE__;
typedef HINSTANCE__ *HINSTANCE;
struct HICON__;
typedef HICON__ *HICON;
typedef HICON HCURSOR;
struct HMENU__;
typedef HMENU__ *HMENU;

typedef LRESULT (*WNDPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

typedef struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time; // milliseconds of a monotonic clock when the message was queued
    POINT pt;
} MSG, *LPMSG;

typedef struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA, *LPWNDCLASSA;
typedef const WNDCLASSA *LPCWNDCLASSA;

// The creation record that WM_CREATE carries in lParam.
typedef struct CREATESTRUCTA {
    void *lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;

// Parent of a message-only window: it is never shown and receives only
// messages that are posted or sent to it.
// NOLINTNEXTLINE(performance-no-int-to-ptr): a handle value, never dereferenced
inline const HWND HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-3));

// Class styles
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008

// Window styles
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_CAPTION 0x00C00000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW                                                                        \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define CW_USEDEFAULT (static_cast<int>(0x80000000))

// Message numbers
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SIZE 0x0005
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_ENDSESSION 0x0016
#define WM_DRAWITEM 0x002B
#define WM_KEYDOWN 0x0100
#define WM_CHAR 0x0102
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_TIMER 0x0113
#define WM_USER 0x0400

// The session ends, and the process with it: when the process is asked to
// end (SIGTERM, SIGINT or SIGHUP), WM_ENDSESSION is posted to every
// top-level window (the main windows and the dialogs, not their controls),
// wParam TRUE. lParam is ENDSESSION_LOGOFF for a hang-up (the terminal or
// the login session went away), ENDSESSION_CLOSEAPP otherwise. It cannot be
// refused and nothing may be asked: each window settles its work, and the
// program ends its message loop and exits. The platform's entry watches for
// these signals from before it calls WinMain; one that comes again while the
// program ends is posted again.
#define ENDSESSION_CLOSEAPP 0x00000001
#define ENDSESSION_LOGOFF 0x80000000

// PeekMessageA
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

ATOM RegisterClassA(const WNDCLASSA *windowClass);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void *param);
// Sends WM_DESTROY, destroys the child windows, then removes the window from
// the table; messages still queued for it are dropped.
BOOL DestroyWindow(HWND window);
// Any thread.
BOOL IsWindow(HWND window);

// Any thread. FALSE for a null or destroyed window.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Posted messages first, in the order posted; WM_QUIT once the queue holds
// none; then the messages made on demand (paint, timers); otherwise waits.
// Returns 0 for WM_QUIT, else nonzero. window null = any window; min and max
// both 0 = every message.
BOOL GetMessageA(LPMSG msg, HWND window, UINT min, UINT max);
// As GetMessageA without waiting: FALSE when there is nothing to take.
BOOL PeekMessageA(LPMSG msg, HWND window, UINT min, UINT max, UINT remove);
LRESULT DispatchMessageA(const MSG *msg);
void PostQuitMessage(int exitCode);
// Calls the window procedure at once. Refused (returns 0, nothing called)
// from a thread other than the one that created the window.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// WM_CLOSE destroys the window; every other message gives 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
