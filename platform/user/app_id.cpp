// The program's name on the desktop: Wayland shells match the window to its
// desktop entry, and so to its icon, by this name.
#include <QGuiApplication>
#include <QString>

#include "winuser.h"

void setApplicationId(LPCSTR id) {
    QGuiApplication::setDesktopFileName(id != nullptr ? QString::fromUtf8(id) : QString());
}
