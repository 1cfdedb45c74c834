// The main window: its procedure, the painting of the waveform, and the menu
// commands, one routine each.
#pragma once

#include "shellapi.h"
#include "winuser.h"

extern HWND mainWindow;
// The sound changed since it was last opened or saved; the save prompt asks
// only when it is set.
extern int modified;

LRESULT mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Asks "File changed, Save it?" when the sound is modified. 1 when the
// command may go on, 0 when it must stop.
int promptToSave(HWND window);

// The "&File" commands.
void newSound(HWND window);
void openSound(HWND window);
// Open's load of the file named in pickedName, with Open's boxes: also for
// a file named at start-up or dropped on the window.
void openPickedSound(HWND window);
void saveSound(HWND window);
void saveSoundAs(HWND window);
void exitProgram(HWND window);
// The title bar's close box (WM_CLOSE): asks as "E&xit" does, then the
// window goes and the program with it.
void closeFromTitleBar(HWND window);
// The session ends (WM_ENDSESSION): the program ends with nothing asked.
void endWithSession();
// The run is ending with the session (or its display) rather than by the
// user's Exit: nobody chose to leave the sound unsaved.
extern int sessionEnded;
// The "&Voice" commands. Record makes a recording the Voice dialog took the
// current sound, as Open makes a loaded file.
void recordSound(HWND window);
void playSound(HWND window);
// The "&Operation" commands.
void undoChange(HWND window);
void runOperation(HWND window, int command);

// The desktop's ways in: the file named on the command line, opened once the
// window is up, and files dropped on the window (WM_DROPFILES).
void openStartupFile(HWND window);
void openDroppedFiles(HWND window, HDROP drop);
