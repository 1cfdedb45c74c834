// The test seams that look at what is up.
#include "platform/user/testing_dialogs.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include "platform/user/dialog_frame.h"
#include "platform/user/modal.h"

namespace zuvi::user::testing {

// Copies the list in the order openConstructs gives it. The widget pointers in the copy are raw,
// so use them only while that box or dialog is still up.
std::vector<OpenModal> openModals() {
    std::vector<OpenModal> out;
    for (const OpenConstruct &c : openConstructs()) {
        out.push_back(OpenModal{c.window, c.widget.data(), c.caption.toStdString()});
    }
    return out;
}

QWidget *controlWidget(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    NativeWindow *native = nativeOf(control);
    return native != nullptr ? native->client.data() : nullptr;
}

bool clickWidget(QWidget *widget) {
    // A top-level widget has no QWindow until its native window is made, so a dialog that was
    // never shown gives false here.
    if (widget == nullptr || widget->window()->windowHandle() == nullptr) {
        return false;
    }
    QWindow *window = widget->window()->windowHandle();
    // The event goes to the QWindow, so the point must be relative to the top-level widget. An 80
    // x 20 widget at (10, 30) has its centre at (39, 9), which maps to (49, 39).
    const QPointF at = widget->mapTo(widget->window(), widget->rect().center());
    const QPointF global = widget->mapToGlobal(widget->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    // The buttons argument is the state after the event: left is held after the press, none after
    // the release.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
    return true;
}

bool clickControl(HWND dialog, int id) {
    return clickWidget(controlWidget(dialog, id));
}

bool pressKey(QWidget *widget, int qtKey, Qt::KeyboardModifiers modifiers) {
    if (widget == nullptr || widget->window()->windowHandle() == nullptr) {
        return false;
    }
    QWindow *window = widget->window()->windowHandle();
    // The text a letter key makes, which mnemonics and fields look at.
    QString text;
    // Qt's key codes in this range equal the ASCII codes: Key_N is 0x4E, giving "N" with Shift and
    // "n" without. Keys outside it, such as Key_Escape, carry no text.
    if (qtKey >= Qt::Key_Space && qtKey <= Qt::Key_AsciiTilde) {
        text = QChar(qtKey);
        if ((modifiers & Qt::ShiftModifier) == 0) {
            text = text.toLower();
        }
    }
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
    QCoreApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, text);
    QCoreApplication::sendEvent(window, &release);
    return true;
}

bool typeText(QWidget *widget, const QString &text) {
    if (widget == nullptr) {
        return false;
    }
    // pressKey reaches whatever has the focus in the window, so the focus must move before the
    // first key.
    widget->setFocus(Qt::OtherFocusReason);
    for (QChar c : text) {
        // Letter key codes are the capitals, so "a" is sent as Key_A without Shift and "A" as
        // Key_A with it.
        const QChar upper = c.toUpper();
        const Qt::KeyboardModifiers shift = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        if (!pressKey(widget, upper.unicode(), shift)) {
            return false;
        }
    }
    return true;
}

} // namespace zuvi::user::testing
