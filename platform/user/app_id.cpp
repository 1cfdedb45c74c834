// The program's name on the desktop: Wayland shells match the window to its
// desktop entry, and so to its icon, by this name.
#include <QGuiApplication>
#include <QString>

#include <string>

#include "platform/user/app_id.h"
#include "winuser.h"

namespace {
// Written once at start-up, before any window or device.
std::string &theId() {
    static std::string id;
    return id;
}
} // namespace

void setApplicationId(LPCSTR id) {
    theId() = id != nullptr ? id : "";
    QGuiApplication::setDesktopFileName(id != nullptr ? QString::fromUtf8(id) : QString());
}

const char *zuvi::user::applicationId() {
    return theId().c_str();
}
