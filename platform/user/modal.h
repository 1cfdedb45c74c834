// Inside the window layer only: the one modal loop that dialogs, message
// boxes and file dialogs run, and the list of the modal constructs that are
// up. User-interface thread only.
#pragma once

#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "winuser.h"

namespace zuvi::user {

// Runs the message loop for one modal construct. Every posted message,
// paint and timer of every window is dispatched meanwhile: the construct's
// modality is the owner's disabled flag, never Qt's.
class ModalLoop {
  public:
    // owner may be null: then no window is disabled.
    explicit ModalLoop(HWND owner) : owner_(owner) {}
    ModalLoop(const ModalLoop &) = delete;
    ModalLoop &operator=(const ModalLoop &) = delete;

    // Ends the loop. Wakes it, since a flag set inside a Qt handler would
    // not wake a loop that then blocks waiting for messages.
    void finish();
    bool finished() const { return finished_; }

    enum class Outcome { Finished, Quit };
    // Disables the owner, loops until finish(), then gives the owner back
    // the enabled state it had. A quit message ends the loop early: it is
    // posted again once the owner is restored, for the loop that owns it.
    Outcome run();

  private:
    HWND owner_;
    bool finished_ = false;
};

// The window that owns a construct asked for by window: its top-level
// ancestor when window is a child (a control), as the platform takes it;
// null for null or a window that is gone.
HWND ownerWindowOf(HWND window);
// The widget a construct owned by owner stands over (null for none).
QWidget *ownerFrameOf(HWND owner);
// Makes widget's window transient for owner's frame (nothing when owner has
// none), without making it a Qt child of the owner: the owner's widgets and
// their enabled state stay apart.
void standOver(QWidget *widget, HWND owner);

// The program's window a construct with no owner opens over, centred on it
// and kept above it: the active one of the program's windows, else its
// first visible top-level window; null when none is shown. Standing over a
// window blocks nothing: only an owner is disabled.
QWidget *frameForOwnerless();
// Makes widget's window transient for frame's (nothing when frame is null),
// without making it a Qt child: see standOver.
void standOverFrame(QWidget *widget, QWidget *frame);

// Gives the keyboard back to the owner once its construct has gone, as the
// platform activates the owner of a closed dialog or box.
void returnFocusTo(HWND owner);
// The same for the window an ownerless construct stood over, when the
// keyboard went nowhere else meanwhile (construct is the one that went).
void returnFocusToFrame(QWidget *frame, const QWidget *construct);

// A message-only window that loop ends post WM_NULL to: posts go to
// windows, never to the thread.
HWND wakeWindow();

// The modal constructs that are up, innermost last.
struct OpenConstruct {
    unsigned serial = 0;
    HWND window = nullptr; // the dialog; null for a box or a file dialog
    QPointer<QWidget> widget;
    QString caption;
};

// Keeps a construct in the list for as long as it lives.
class OpenConstructEntry {
  public:
    OpenConstructEntry(HWND window, QWidget *widget, const QString &caption);
    ~OpenConstructEntry();
    OpenConstructEntry(const OpenConstructEntry &) = delete;
    OpenConstructEntry &operator=(const OpenConstructEntry &) = delete;

  private:
    unsigned serial_;
};
const std::vector<OpenConstruct> &openConstructs();

} // namespace zuvi::user
