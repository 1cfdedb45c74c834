// What every part of the program with windows takes from its shell: the
// instance the dialogs and resources come from, and the notice box.
#pragma once

#include "winuser.h"

extern HINSTANCE appInstance;

// A notice: information icon, OK, no owner window. Gives the box's answer.
int showInfoBox(LPCSTR text, LPCSTR caption);
