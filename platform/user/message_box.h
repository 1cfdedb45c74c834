// Inside the window layer only: the message box that MessageBoxA shows, also
// for boxes that other platform dialogs ask (a file dialog's questions).
#pragma once

#include <QWidget>

#include "platform/user/native.h"

namespace zuvi::user {

// ownerFrame is the widget the box stands over (may be null); owner is the
// window it disables meanwhile (may be null).
int showBox(QWidget *ownerFrame, HWND owner, LPCSTR text, LPCSTR caption, UINT type);

} // namespace zuvi::user
