// Inside the window layer only: the dialog built from a template and the
// controls in it. User-interface thread only.
#pragma once

#include <vector>

#include <QDialog>
#include <QFont>

#include "resources.h"
#include "platform/user/native.h"

namespace zuvi::user {

class ModalLoop;

// The platform's class names for dialogs and their controls.
inline constexpr const char *DIALOG_CLASS = "#32770";
inline constexpr const char *BUTTON_CLASS = "BUTTON";
inline constexpr const char *STATIC_CLASS = "STATIC";
inline constexpr const char *COMBOBOX_CLASS = "COMBOBOX";

// Registers the dialog class and the control classes; later calls do nothing.
void registerDialogClasses();

// What one DialogBoxParamA call keeps about its dialog; it outlives the
// dialog window, which the program may destroy before the loop ends.
struct DialogRun {
    const DialogResource *resource = nullptr;
    HWND owner = nullptr;
    DLGPROC proc = nullptr;
    QFont font;
    ModalLoop *loop = nullptr; // while the modal loop runs
    bool ended = false;
    INT_PTR result = 0;
};

struct DialogNative final : NativeWindow {
    DialogRun *run = nullptr;
    std::vector<HWND> controls; // in template order, which is also the tab order
};
// Null when window is not a dialog.
DialogNative *dialogNativeOf(HWND window);

// Keeps Qt from ever closing or hiding the dialog on its own: Esc, Enter and
// the close box become commands for the dialog procedure.
class DialogFrame final : public QDialog {
  public:
    explicit DialogFrame(HWND window) : window_(window) {}

    void accept() override {}
    void reject() override {}
    void done(int) override {}

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

  private:
    HWND window_;
};

// The pieces of a control that a dialog and the test seams look at.
enum class ControlKind { PushButton, DefaultPushButton, OwnerDrawButton, Static, ComboBox, Other };
ControlKind controlKindOf(HWND control);

// Sends WM_COMMAND (id, notice) from control to its dialog, unless the
// control, the dialog or an ancestor is disabled or the dialog has ended.
void notifyParent(HWND control, WORD notice);

// WM_GETTEXT: at most size - 1 characters and the terminator; gives the
// characters copied.
LRESULT copyText(const QByteArray &text, WPARAM size, LPARAM buffer);

} // namespace zuvi::user
