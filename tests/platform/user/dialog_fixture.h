// What the dialog, control, box and file-dialog tests share: a small
// resource table of their own, a dialog procedure that records what it
// hears, steps that run once a modal loop is up, a top-level window to own
// the dialogs, and the user's clicks and keys.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "resources.h"
#include "winuser.h"
#include "platform/user/testing_dialogs.h"

namespace dialogtest {

// Template ids.
constexpr int ID_STRIP = 1012;
constexpr int ID_GO = 1013;
constexpr int ID_OFF = 1014;
constexpr int ID_FIELD = 1000;
constexpr int ID_LIST = 1003;
constexpr int ID_LABEL = -1;

// "FULL": an owner-drawn strip, push buttons (one disabled), a default OK,
// Cancel, a static text, an editable combo and a drop-down list.
// "NODEFAULT": OK (id 1) but no default button. "NOOK": neither a default
// button nor a control with id 1. "GODEFAULT": the default button is Go.
extern const ResourceTable testResources;
HINSTANCE testInstance();

// The dialog procedure of every test dialog: records each message, then
// lets the test's handler answer (FALSE when there is none).
struct Heard {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
using Handler = std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)>;
extern Handler handler;
extern std::vector<Heard> heard;
INT_PTR testProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// (id, notice) of every WM_COMMAND the test dialogs heard.
std::vector<std::pair<int, int>> commands();
// The messages heard, in order, of one kind.
std::vector<Heard> heardOf(UINT message);

// Runs step once the loop that is about to start is idle.
void soon(std::function<void()> step);
// Runs action once ready() holds; when it never does, fails the test and
// runs action anyway so that the construct still ends.
void when(std::function<bool()> ready, std::function<void()> action);

// The innermost open dialog, box or file dialog.
QWidget *topModal();

// What a user does, through the seams: a click in the middle of a widget,
// a key to the focus of the widget's window, keys typed into a widget.
void click(QWidget *widget);
void key(QWidget *window, int qtKey);
void type(QWidget *widget, const QString &text);

// A top-level window with a menu ("&File" > "&Go" posts WM_COMMAND 40001)
// that counts what it hears.
struct OwnerWindow {
    OwnerWindow();
    ~OwnerWindow();
    HWND window = nullptr;
    int paints = 0;
    int timers = 0;
    int posted = 0; // WM_USER
    int menuCommands = 0;
};
constexpr int CMD_GO = 40001;

// Qt's file dialog reads folders and icons on threads of its own, through
// atomics built without ThreadSanitizer, which then reports them; no thread
// of ours is involved. The real file dialog is left to the other builds.
#if defined(__SANITIZE_THREAD__)
constexpr bool realFileDialogsChecked = false;
#else
constexpr bool realFileDialogsChecked = true;
#endif

class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace dialogtest
