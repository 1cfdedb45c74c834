// For tests only (the program never includes this): answering message boxes
// and file dialogs without a user, and reaching the dialogs, boxes and
// controls that are up. User-interface thread only.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QWidget>

#include "commdlg.h"
#include "winuser.h"

namespace zuvi::user::testing {

// --- message boxes ---

struct MessageBoxRecord {
    std::string text;
    std::string caption;
    UINT icon = 0;    // type & MB_ICONMASK
    UINT buttons = 0; // type & MB_TYPEMASK
    HWND owner = nullptr;
    int answer = 0; // what the box gave back
};

// Answers each box instead of showing it; given the box, returns the
// button (IDOK, IDYES, ...). An empty hook shows real boxes again.
using MessageBoxHook = std::function<int(const MessageBoxRecord &)>;
void setMessageBoxHook(MessageBoxHook hook);
// A hook that answers the boxes with these buttons in turn; once they run
// out, boxes are real again.
void answerMessageBoxes(std::deque<int> answers);
// Every box since the last clear, hooked or real, in the order shown.
const std::vector<MessageBoxRecord> &messageBoxes();
void clearMessageBoxes();

// --- file dialogs ---

struct FileDialogRecord {
    bool save = false; // GetSaveFileNameA, else GetOpenFileNameA
    HWND owner = nullptr;
    DWORD flags = 0;
    // The description and pattern-list pairs of lpstrFilter.
    std::vector<std::pair<std::string, std::string>> filters;
    DWORD filterIndex = 0;
    std::string initialName;   // lpstrFile as given
    std::string initialFolder; // lpstrInitialDir as given ("" for none)
    DWORD maxFile = 0;
    std::string defaultExtension;
};

// The name the user would have typed or picked (the default extension and
// the buffer rules still apply; the dialog's own questions, overwrite and
// must-exist, are taken as answered), or nullopt for a cancel.
using FileDialogHook = std::function<std::optional<std::string>(const FileDialogRecord &)>;
void setFileDialogHook(FileDialogHook hook);
const std::vector<FileDialogRecord> &fileDialogs();
void clearFileDialogs();

// --- what is up ---

struct OpenModal {
    HWND dialog = nullptr; // a template dialog; null for a box or a file dialog
    QWidget *widget = nullptr;
    std::string caption;
};
// Innermost last.
std::vector<OpenModal> openModals();
// A dialog control's widget, to click or type into as a user would; null
// when the dialog has no control with that id.
QWidget *controlWidget(HWND dialog, int id);

// What a user does, delivered to the window that holds the widget as the
// window system delivers input, so the widget's own handling runs (a
// disabled widget ignores it). False when there is no such widget.
// A left click in the middle of the widget.
bool clickWidget(QWidget *widget);
bool clickControl(HWND dialog, int id);
// A key pressed and released (Qt::Key_Escape, Qt::Key_N, ...), to the
// focus of the window that holds widget: a dialog, a box, a file dialog.
bool pressKey(QWidget *widget, int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Gives widget the focus, then presses the keys of text one by one.
bool typeText(QWidget *widget, const QString &text);

} // namespace zuvi::user::testing
