// What every part of the program takes from its shell: the instance the
// dialogs and resources come from, the main window that owns them, the
// unsaved-changes flag, the notice box and the input-device probe.
#pragma once

#include "winuser.h"

extern HINSTANCE appInstance;
extern HWND mainWindow;
// The sound changed since it was last opened or saved; the save prompt asks
// only when it is set.
extern int modified;

// A notice: information icon, OK, no owner window. Gives the box's answer.
int showInfoBox(LPCSTR text, LPCSTR caption);
// 1 when the default input device cannot report its capabilities, else 0.
int inputCapabilityMissing();
