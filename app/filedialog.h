// The Open and Save As dialogs: one record shared by both, filled afresh
// before each use, and the two questions that show them.
#pragma once

#include "commdlg.h"

extern OPENFILENAMEA fileDialogRecord;

// A new run starts with no folder used yet.
void forgetLastFolder();
// Fills the record for a dialog owned by owner, with no name buffer and no
// flags yet, and notes the folder of the file last named to the program.
void prepareFileDialog(HWND owner);
// Nonzero when the user chose a name, which the dialog then wrote into
// currentFileName (its initial name too); the dialog asks before replacing a
// file. With no current name it starts in the last folder used in this run.
int askSaveFileName(HWND owner);
// Nonzero when the user chose an existing file, now named in pickedName. The
// dialog starts in the current file's folder, else in the last folder used
// in this run, else in the working folder.
int askOpenFileName(HWND owner);
