// The main window: its procedure, the painting of the waveform, and the menu
// commands, one routine each.
#pragma once

#include "winuser.h"

LRESULT mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Asks "File changed, Save it?" when the sound is modified. 1 when the
// command may go on, 0 when it must stop.
int promptToSave(HWND window);

// The "&File" commands.
void newSound(HWND window);
void openSound(HWND window);
void saveSound(HWND window);
void saveSoundAs(HWND window);
void exitProgram(HWND window);
// The "&Operation" commands.
void undoChange(HWND window);
void runOperation(HWND window, int command);
