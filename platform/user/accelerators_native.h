// Inside the window layer only: accelerator tables as a menu shows them.
#pragma once

#include <QKeySequence>
#include <QMenuBar>

#include "resources.h"
#include "winuser.h"

namespace zuvi::user {

// The key sequence a user reads for one key of a table; empty for a
// character key or a key Qt has no name for.
QKeySequence keySequenceOf(const ACCEL &key);
// Shows beside each item of the menu bar the key that sends its command, from
// the accelerator table of the menu's name in instance. Only shown: the keys
// themselves go through TranslateAcceleratorA in the program's loop.
void showAcceleratorKeys(QMenuBar &menuBar, HINSTANCE instance, const MenuResource &menu);

// For a modal loop: translates msg with the table the program's own loop
// last translated each window's keys with, so that the keys of a window a
// box without an owner leaves enabled work as its menu does. A window that
// takes no input (the owner of a dialog or a box) translates nothing.
// Gives nonzero when a key became a command.
int translateWithProgramTables(MSG &msg);

} // namespace zuvi::user
